#pragma once

#include "pixels/PixelTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QImage;

// Drawing a rectangle of a layer's picture into a rectangle of a 24-bit picture: both rectangles
// are clipped, the picture is scaled by nearest neighbour or through a resampling filter, and each
// source pixel is combined with the pixel below under the layer's blend operation, its
// transparency and its alpha plane. The destination's alpha plane is never read or written.
namespace quill {

class Bitmap;

// An inclusive rectangle: right and bottom are the last column and row.
struct RenderRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// A work table that a caller may supply or receive. A non-empty `supplied` table is read as it is
// and stays its owner's. Otherwise the call builds one; with releaseTables false it is moved into
// *keep (when keep is set), else freed at the end of the call.
//
// Keeping tables across calls: point `supplied` at the kept vector and `keep` at it too; the
// first call fills it, later calls read it. Tables must not be shared between destinations of
// different size.
template <class T>
struct RenderTable {
    std::span<const T> supplied;
    std::vector<T>* keep = nullptr;
};

struct RenderParams {
    // Entry y: the start of destination row y (every row of the destination). Ignored when the
    // destination's rows live in a temporary file, where a row address is only valid until the
    // next row is fetched; the rows are then fetched one at a time.
    RenderTable<std::uint8_t*> rowStartTable;
    // Entry i: the source column read for destination column destX + i (destX after clipping).
    RenderTable<std::int32_t> columnTable;
    // Entry i: the source row read for destination row destY + i (destY after clipping).
    RenderTable<std::int32_t> rowTable;
    // Only destination pixels inside it are drawn.
    std::optional<RenderRect> updateRect;

    std::int32_t destX = 0;
    std::int32_t destY = 0;
    std::int32_t destWidth = 0;
    std::int32_t destHeight = 0;
    std::int32_t sourceX = 0;
    std::int32_t sourceY = 0;
    std::int32_t sourceWidth = 0;
    std::int32_t sourceHeight = 0;

    // Honour the source's alpha plane (unless the plane is marked full).
    bool useAlpha = true;
    // The caller guarantees that the destination rows under the drawn area are identical, so a
    // row drawn from the same source row as the row above it may be copied from that row.
    bool uniformBackground = false;
    // 0..255; 255 is opaque, 0 draws nothing.
    std::int32_t transparency = 255;
    Resampling filter = Resampling::None;
    bool releaseTables = true;
    BlendOp operation = BlendOp::Normal;
    // A large drawing is cut into bands of rows drawn on the worker threads (pixels/ParallelBands.h);
    // false keeps it on the calling thread, for a caller that already works in bands of its own.
    bool inBands = true;
};

// Draws the source rectangle of `source` into the destination rectangle of `destination`, which
// must be a PixelFormat::Rgb24 picture (any other format throws std::invalid_argument unless
// nothing is to be drawn). Degenerate rectangles draw nothing, and neither does a source whose
// used alpha plane is not the source's size. Every failure is thrown to the caller (a short
// row-start table as std::invalid_argument); one while the pixels are drawn (a file row that
// cannot be mapped, memory) may leave the destination partly drawn. The source's pixels are not
// changed. `source` may be `destination`: the picture is then drawn from a copy of itself.
void renderToBitmap(Bitmap& source, Bitmap& destination, const RenderParams& params);

// A drawing made ready once (clipped, its tables built, its pixel reader chosen) whose destination
// rows are then drawn band by band, each band on any thread. The bands together give exactly the
// pixels renderToBitmap gives with the same parameters, however the rows are cut. Tables are
// neither handed back nor kept (`keep` is not filled). The source, its alpha plane and the
// destination must stay as they are until the last band is drawn.
class RowBandDrawing {
  public:
    // Null when the drawing cannot be cut into bands, and renderToBitmap must draw it: a source
    // drawn through a resampling filter (the whole span is resampled first), a source, alpha plane
    // or destination whose rows live in a temporary file (one row is mapped at a time), or a source
    // drawn onto itself. Throws as renderToBitmap does.
    static std::unique_ptr<RowBandDrawing> prepare(Bitmap& source, Bitmap& destination,
                                                   const RenderParams& params);
    ~RowBandDrawing();
    RowBandDrawing(const RowBandDrawing&) = delete;
    RowBandDrawing& operator=(const RowBandDrawing&) = delete;

    // Draws the drawing's pixels in destination rows firstRow..endRow - 1.
    void drawBand(int firstRow, int endRow) const;

    struct State;

  private:
    explicit RowBandDrawing(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// renderToBitmap with fresh tables, no update rectangle, use alpha true, uniform background
// false and release tables true.
void renderToBitmapEx(Bitmap& source, Bitmap& destination, std::int32_t destX, std::int32_t destY,
                      std::int32_t destWidth, std::int32_t destHeight, std::int32_t sourceX,
                      std::int32_t sourceY, std::int32_t sourceWidth, std::int32_t sourceHeight,
                      std::int32_t transparency, Resampling filter, BlendOp operation);

// The same two with a platform bitmap (a QImage of Format_BGR888) as the destination, wrapped in
// a temporary Bitmap for the call.
void renderToPlatformBitmap(Bitmap& source, QImage& destination, const RenderParams& params);
void renderToPlatformBitmapEx(Bitmap& source, QImage& destination, std::int32_t destX, std::int32_t destY,
                              std::int32_t destWidth, std::int32_t destHeight, std::int32_t sourceX,
                              std::int32_t sourceY, std::int32_t sourceWidth, std::int32_t sourceHeight,
                              std::int32_t transparency, Resampling filter, BlendOp operation);

} // namespace quill
