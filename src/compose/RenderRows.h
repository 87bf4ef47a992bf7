#pragma once

#include "compose/RenderArea.h"
#include "compose/RenderPixels.h"
#include "pixels/PixelTypes.h"

#include <cstdint>
#include <span>

// The row loop of a nearest-neighbour layer drawing: for each destination row, read the source
// pixels through the column table, apply the blend operation, and write or mix them into the
// destination. Everything that varies (format, operation, transparency, alpha) is settled before
// the loop; each row is a handful of whole-run calls.
namespace quill {
class Bitmap;
}

namespace quill::render {

// Where destination rows are found: the row-start table, or, without one, the picture itself one
// row at a time (rows in a temporary file are only valid until the next row is fetched).
struct DestinationRows {
    std::span<std::uint8_t* const> table;
    Bitmap* picture = nullptr;
    std::uint8_t* row(int y) const;
    bool stable() const { return !table.empty(); }
};

struct RowJob {
    const Bitmap* source = nullptr;
    const Bitmap* alphaPlane = nullptr; // null when the plane is not used
    DestinationRows dest;
    DrawBounds bounds;
    // Source column of destination column bounds.left + i: columns[i], or firstColumn + i when
    // columns is null (one run, 24-bit sources only).
    const std::int32_t* columns = nullptr;
    int firstColumn = 0;
    // Source row of destination row bounds.top + i.
    const std::int32_t* rows = nullptr;
    int transparency = 255;
    BlendOp operation = BlendOp::Normal;
    bool uniformBackground = false;
    // The last destination row of the whole drawing when the job is one band of it: source rows
    // are fetched ahead up to its source row, across the band's end. -1: the band's own bottom.
    int lastDrawingRow = -1;
};

// Draws every row of the job's bounds with the reader's pixels.
void drawRows(const RowJob& job, const PixelReader& reader);

// The 1:1 opaque copy of a 24-bit source: destination row bounds.top + i, columns
// bounds.left..right, receives source row firstRow + i from column firstColumn on. Source rows
// are fetched ahead up to source row lastRow.
void copyRows(const Bitmap& source, const DestinationRows& dest, const DrawBounds& bounds, int firstColumn,
              int firstRow, int lastRow);

} // namespace quill::render
