#pragma once

#include "compose/RenderPixels.h"
#include "pixels/PixelTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Row readers of the layer merge: one layer (or mask) at its display size, handed out one row at
// a time as 24-bit colour, 8-bit alpha or 8-bit mask values. How a row is produced (in place,
// expanded from bits, converted from another format, or taken from a resampled copy) is settled
// when the reader is made; the layer itself is never changed.
namespace quill {
class Bitmap;
class Layer;
} // namespace quill

namespace quill::merge {

// Row addresses of one buffer, taken once on the calling thread, so that bands running on other
// threads read rows without asking the buffer. A buffer in a temporary file maps one window of
// rows at a time and cannot hand rows to several threads: it gets no table, is asked row by row
// and keeps the merge on one thread.
class RowTable {
  public:
    explicit RowTable(const Bitmap* source);
    bool threadSafe() const { return threadSafe_; }
    const std::uint8_t* operator()(int row) const;

  private:
    const Bitmap* source_;
    bool threadSafe_ = true;
    std::vector<const std::uint8_t*> rows_;
};

// Reads whole rows of one buffer as 24-bit colour: Rgb24 in place, Gray1 expanded (a set bit is
// white, the most significant bit the leftmost pixel), any other format through the painter's
// pixel reader, so a merged layer shows the colours it was shown with. A format that shows
// nothing (no format, a palette picture without palette) reads as black.
class ColourRowReader {
  public:
    explicit ColourRowReader(const Bitmap& source);
    // `row` (a row of the source) as `width` pixels, either in place or in `scratch` (width
    // pixels), which is all a call writes.
    const Rgb* read(const std::uint8_t* row, Rgb* scratch) const;

  private:
    enum class Kind : std::uint8_t { InPlace, Bits, Reader, Black };
    Kind kind_ = Kind::Black;
    int width_ = 0;
    render::PixelReader reader_;
    std::vector<std::int32_t> columns_;
    std::vector<Rgb> black_;
};

// Expands `count` 1-bit pixels (a set bit white, most significant bit first) into 24-bit colour.
void expandBits(const std::uint8_t* bits, Rgb* out, int count);

// One layer at its display size w x h. The buffer and its alpha plane are read in place when
// they have that size; otherwise a copy resampled with the filter is made once. Rows are read
// through const calls that write only the scratch row the caller hands in, so threads with a
// scratch row each may read at once (when threadSafe()).
class LayerRows {
  public:
    LayerRows(const Layer& layer, Resampling filter);
    // A buffer shown at width x height.
    LayerRows(const Bitmap& bitmap, int width, int height, Resampling filter);
    ~LayerRows();
    LayerRows(const LayerRows&) = delete;
    LayerRows& operator=(const LayerRows&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    bool threadSafe() const { return colourRows_.threadSafe() && alphaRows_.threadSafe(); }
    // Row y (0 <= y < height) of colour (in place or in `scratch`, width pixels) and of alpha
    // (255s without an alpha plane). A buffer in a temporary file keeps a row valid only until
    // the next call of the same function.
    const Rgb* colour(int y, Rgb* scratch) const;
    const std::uint8_t* alpha(int y) const;

  private:
    // Blank and Clear stand for a buffer without pixels shown at a size: black, transparent.
    enum class ColourSource : std::uint8_t { Buffer, Packed24, PackedBits, Blank };
    enum class AlphaSource : std::uint8_t { Plane, Packed, Opaque, Clear };

    void makeResampledColour(Resampling filter);
    void makeResampledAlpha(Resampling filter);

    const Bitmap& bitmap_;
    const Bitmap* plane_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    ColourSource colourSource_ = ColourSource::Buffer;
    AlphaSource alphaSource_ = AlphaSource::Opaque;
    std::unique_ptr<ColourRowReader> reader_;
    RowTable colourRows_{nullptr};
    RowTable alphaRows_{nullptr};
    std::vector<std::uint8_t> packedColour_; // Packed24: 3 bytes a pixel; PackedBits: (w + 7) / 8 a row
    std::size_t packedStride_ = 0;
    std::vector<std::uint8_t> packedAlpha_;
    std::vector<Rgb> black_;                  // Blank
    std::vector<std::uint8_t> constantAlpha_; // Opaque: 255s; Clear: 0s
};

// A rectangle of a 24-bit buffer with an alpha plane, read in place: the picture merged onto
// when layers are merged one after another into the same buffer.
class RectRows {
  public:
    RectRows(const Bitmap& bitmap, int left, int top, int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    bool threadSafe() const { return colourRows_.threadSafe() && alphaRows_.threadSafe(); }
    const Rgb* colour(int y, Rgb*) const { return reinterpret_cast<const Rgb*>(colourRows_(top_ + y)) + left_; }
    const std::uint8_t* alpha(int y) const { return alphaRows_(top_ + y) + left_; }

  private:
    int left_, top_, width_, height_;
    RowTable colourRows_;
    RowTable alphaRows_;
};

// A mask layer's values at its display size mw x mh: the buffer's rows in place when it is a
// Gray8 buffer of that size; otherwise a Gray8 copy (converted as the painter converts a mask)
// stretched nearest-neighbour to mw x mh.
class MaskRows {
  public:
    explicit MaskRows(const Layer& mask);
    ~MaskRows();
    MaskRows(const MaskRows&) = delete;
    MaskRows& operator=(const MaskRows&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    bool threadSafe() const { return rows_.threadSafe(); }
    // Row y (0 <= y < height), valid until the next call.
    const std::uint8_t* row(int y) const;

  private:
    const Bitmap& bitmap_;
    int width_ = 0;
    int height_ = 0;
    bool inPlace_ = false;
    RowTable rows_{nullptr};
    std::vector<std::uint8_t> packed_;
};

} // namespace quill::merge
