#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace quill {

class Bitmap;
class Layer;

// Layers merged one after another into one picture that is kept through the whole stack: the
// pixels that merging each layer onto the previous result with mergeLayers (no resampling, a
// black background, cropped to the union, the result taking the accumulated picture's place)
// would give, without a new picture per merge. The picture is made once at the size the last
// merge reaches; each merge then rewrites in place only the rows its layer touches.
class MergeCanvas {
  public:
    // Plans merging `uppers`, in this order, onto `bottom`, which is taken at (0, 0) at its
    // buffer's size with full transparency. `bottom` is only read, by the first merge; it must
    // live until then.
    MergeCanvas(const Bitmap& bottom, const std::vector<const Layer*>& uppers);
    ~MergeCanvas();
    MergeCanvas(const MergeCanvas&) = delete;
    MergeCanvas& operator=(const MergeCanvas&) = delete;

    // Whether the plan holds: every merge must grow the picture, so a merged result without
    // width or height (layers that cover nothing) cannot be kept on the canvas. Then merge layer
    // by layer with mergeLayers instead.
    bool fits() const { return fits_; }

    // Merges the next planned layer, under `mask` when given.
    void merge(const Layer& upper, const Layer* mask);

    // The merged picture, 24-bit, with its coverage as alpha plane when any pixel is not opaque
    // and without alpha plane when every pixel is.
    std::unique_ptr<Bitmap> flatten();

  private:
    struct Rect {
        std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    };
    void mergeFromBottom(const Layer& upper, const Layer* mask, const Rect& merged);
    void mergeInPlace(const Layer& upper, const Layer* mask, const Rect& merged);
    void clearOutside(const Rect& kept);

    const Bitmap* bottom_;
    bool fits_ = true;
    Rect bounds_;  // the finished picture, in picture coordinates
    Rect current_; // what has been merged so far
    std::unique_ptr<Bitmap> canvas_;
};

} // namespace quill
