#pragma once

#include "compose/MergeRows.h"
#include "compose/MergeRuns.h"
#include "pixels/PixelTypes.h"

#include <cstdint>
#include <optional>
#include <vector>

// One pass of the layer merge over the output rows, shared by mergeLayers (into a separate
// buffer) and by merging layer after layer into one picture in place.
namespace quill {
class Bitmap;
class Layer;
} // namespace quill

namespace quill::merge {

// A layer's rectangle as the merge reads it: origin and display size, a layer without width or
// without height covering nothing at all (its origin still counts for the union).
struct LayerBox {
    std::int64_t x = 0;
    std::int64_t y = 0;
    int width = 0;
    int height = 0;
};

LayerBox boxOf(const Layer& layer);

// Where the two layers and the mask lie after their origins were shifted to 0 or beyond, and the
// output rectangle in those coordinates. 64-bit, since a shift can double an int32 origin.
struct Placement {
    std::int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, mx = 0, my = 0;
    std::int64_t left = 0, top = 0;
    int width = 0;
    int height = 0;
};

// Origin normalisation in its fixed order: the lower layer first, then the upper one; each shift
// moves the other layer and the mask along, so the relative placement stays. A result (or a mask)
// beyond the picture limits is refused here, before any row or resampled copy is allocated.
Placement place(const LayerBox& lower, const LayerBox& upper, const std::optional<LayerBox>& mask,
                bool cropToUnion);

enum class Cover : std::uint8_t { Neither, Lower, Upper, Both };

// A stretch of output columns [start, end) covered by the same layers; the same for every row.
struct Segment {
    int start = 0;
    int end = 0;
    Cover cover = Cover::Neither;
    bool inMask = false;
};

// Output rows of a buffer with an alpha plane: output (0, 0) is (left, top) of the buffer. Row
// addresses are taken on the calling thread (see RowTable).
class OutRows {
  public:
    OutRows(Bitmap& colour, Bitmap& alpha, int left, int top);
    bool threadSafe() const { return !colourRows_.empty(); }
    Rgb* colour(int row) const;
    std::uint8_t* alpha(int row) const;

  private:
    Bitmap& colour_;
    Bitmap& alpha_;
    int left_;
    int top_;
    std::vector<std::uint8_t*> colourRows_;
    std::vector<std::uint8_t*> alphaRows_;
};

// Whether the output is a separate buffer or the lower picture's own buffer. In place, the buffer
// holds the background with alpha 0 wherever it lies outside the lower picture's rectangle, so
// the pass leaves alone every pixel the merge would set to what it already holds.
enum class Target : std::uint8_t { Separate, InPlace };

struct UpperLayer {
    const LayerRows& rows;
    int transparency;
    BlendOp operation;
};

// The merge of one output rectangle: the column segments, the background and zero rows, and the
// pass over a band of rows. Bands may run on several threads at once.
template <class LowerRows>
class MergePass {
  public:
    MergePass(const Placement& place, const LowerRows& lower, int lowerTransparency, UpperLayer upper,
              const MaskRows* mask, Rgb background, Target target);

    bool threadSafe() const;
    // Output rows [first, end); returns whether every alpha value written there is 255 (only
    // looked at for a separate target).
    bool run(int first, int end, const OutRows& out) const;

  private:
    struct Band;
    struct SourceRows;
    void runSegment(const Segment& s, const SourceRows& rows, Combiner& combiner) const;

    Placement place_;
    const LowerRows& lower_;
    const LayerRows& upper_;
    const MaskRows* mask_;
    int t1_;
    int t2_;
    BlendOp operation_;
    Target target_;
    std::vector<Rgb> backgroundRow_;
    std::vector<std::uint8_t> zeroRow_;
    std::int64_t lowerFirst_ = 0;
    std::int64_t upperFirst_ = 0;
    std::int64_t maskFirst_ = 0;
    std::vector<Segment> segments_;
};

// Runs the pass over all its rows in bands on every thread when every buffer it reads and writes
// allows that, else on the calling thread. Returns whether every alpha value is 255.
template <class LowerRows>
bool runBanded(const MergePass<LowerRows>& pass, int rows, const OutRows& out);

} // namespace quill::merge
