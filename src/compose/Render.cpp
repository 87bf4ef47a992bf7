#include "compose/Render.h"

#include "compose/RenderArea.h"
#include "compose/RenderFiltered.h"
#include "compose/RenderPixels.h"
#include "compose/RenderRows.h"
#include "layers/Bitmap.h"

#include <QImage>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

namespace quill {

namespace {

using namespace render;

// The tables a drawing builds; handed back or freed at its end.
struct BuiltTables {
    std::vector<std::uint8_t*> rowStarts;
    std::vector<std::int32_t> columns;
    std::vector<std::int32_t> rows;
};

template <class T>
void handBack(std::vector<T>& built, const RenderTable<T>& table, bool release)
{
    if (!release && table.keep && !built.empty())
        *table.keep = std::move(built);
}

DestinationRows destinationRows(Bitmap& destination, const RenderParams& params, BuiltTables& built)
{
    DestinationRows rows;
    rows.picture = &destination;
    // A row of a temporary file is only mapped until the next one is asked for: no table can
    // hold their addresses, so the rows are fetched as they are drawn.
    if (destination.getLocation() == Location::File)
        return rows;
    const int height = destination.getHeight();
    const auto& supplied = params.rowStartTable.supplied;
    if (!supplied.empty()) {
        if (supplied.size() < static_cast<std::size_t>(height))
            throw std::invalid_argument("The row-start table has fewer entries than the picture has rows");
        rows.table = supplied;
        return rows;
    }
    built.rowStarts.resize(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        built.rowStarts[static_cast<std::size_t>(y)] = destination.getScanLine(y);
    rows.table = built.rowStarts;
    return rows;
}

// The source's alpha plane when the drawing honours it: asked for, present and not marked full.
const Bitmap* usedAlphaPlane(const Bitmap& source, bool useAlpha)
{
    const Bitmap* plane = useAlpha ? source.getAlphaChannelIfAny() : nullptr;
    return plane && !plane->getFull() ? plane : nullptr;
}

// A plane left at another size than its picture (the picture was resized behind the caller's
// back) cannot be read with it; such a picture is not drawn until its plane is fitted again.
bool planeFitsPicture(const Bitmap& source, const Bitmap* plane)
{
    return !plane || (plane->getWidth() == source.getWidth() && plane->getHeight() == source.getHeight());
}

// 1:1, opaque, 24-bit, no alpha plane, no colour adjustment, Normal: whole row runs are copied.
bool isPlainCopy(const Bitmap& source, const RenderParams& p, const ClippedArea& area, const Bitmap* plane)
{
    return stepOf(area.sourceWidth, area.destWidth) == unitStep &&
           stepOf(area.sourceHeight, area.destHeight) == unitStep &&
           source.getPixelFormat() == PixelFormat::Rgb24 && p.transparency >= 255 && plane == nullptr &&
           !source.getChannelOffsetActive() && source.getContrast() == 0 && p.operation == BlendOp::Normal;
}

// The supplied table, or one built from the clipped rectangles. Either is read from the clipped
// destination origin, so a built table handed back can be supplied to a later call as it is.
std::span<const std::int32_t> sourceTable(const RenderTable<std::int32_t>& table, std::vector<std::int32_t>& built,
                                          int count, double ratio, int start)
{
    if (!table.supplied.empty())
        return table.supplied;
    built = buildSourceTable(count, ratio, start);
    return built;
}

void drawNearest(const Bitmap& source, const DestinationRows& rows, const RenderParams& p,
                 const ClippedArea& area, BuiltTables& built)
{
    const int sourceW = source.getWidth();
    const int sourceH = source.getHeight();
    DrawBounds b = drawBounds(area, p.updateRect, rows.picture->getWidth(), rows.picture->getHeight());
    // Columns and rows whose source lies outside the picture are not drawn.
    if (!p.columnTable.supplied.empty())
        b.right = lastReadable(p.columnTable.supplied, area.destX, b.left, b.right, sourceW);
    if (!p.rowTable.supplied.empty())
        b.bottom = lastReadable(p.rowTable.supplied, area.destY, b.top, b.bottom, sourceH);
    const Bitmap* plane = usedAlphaPlane(source, p.useAlpha);
    if (!planeFitsPicture(source, plane))
        return;

    if (isPlainCopy(source, p, area, plane)) {
        b.right = std::min(b.right, area.destX + (sourceW - 1 - area.sourceX));
        b.bottom = std::min(b.bottom, area.destY + (sourceH - 1 - area.sourceY));
        if (!b.empty())
            copyRows(source, rows, b, b.left - area.destX + area.sourceX, b.top - area.destY + area.sourceY);
        return;
    }

    const auto columns = sourceTable(p.columnTable, built.columns, area.destWidth, area.rx, area.sourceX);
    const auto sourceRows = sourceTable(p.rowTable, built.rows, area.destHeight, area.ry, area.sourceY);
    b.right = lastReadable(columns, area.destX, b.left, b.right, sourceW);
    b.bottom = lastReadable(sourceRows, area.destY, b.top, b.bottom, sourceH);
    if (b.empty() || p.transparency <= 0)
        return;
    const int firstColumn = b.left - area.destX;
    const int firstRow = b.top - area.destY;
    // A supplied table with an entry outside the picture inside the run draws nothing rather than
    // reading outside the picture.
    if (!entriesWithin(columns, firstColumn, b.right - area.destX + 1, sourceW) ||
        !entriesWithin(sourceRows, firstRow, b.bottom - area.destY + 1, sourceH))
        return;

    const bool consecutive = source.getPixelFormat() == PixelFormat::Rgb24 &&
                             entriesConsecutive(columns, firstColumn, b.right - area.destX + 1);
    const PixelReader reader = makePixelReader(source, p.operation, consecutive);
    if (!reader.read)
        return;
    RowJob job;
    job.source = &source;
    job.alphaPlane = plane;
    job.dest = rows;
    job.bounds = b;
    job.columns = consecutive ? nullptr : columns.data() + firstColumn;
    job.firstColumn = consecutive ? columns[static_cast<std::size_t>(firstColumn)] : 0;
    job.rows = sourceRows.data() + firstRow;
    job.transparency = p.transparency;
    job.operation = p.operation;
    job.uniformBackground = p.uniformBackground;
    drawRows(job, reader);
}

void renderNearest(const Bitmap& source, Bitmap& destination, const RenderParams& params, const ClippedArea& area)
{
    BuiltTables built;
    const DestinationRows rows = destinationRows(destination, params, built);
    // A drawing that fails half-way (a file row that cannot be mapped, memory) leaves the
    // destination partly drawn; the failure goes to the caller, which names what was drawn.
    drawNearest(source, rows, params, area, built);
    handBack(built.rowStarts, params.rowStartTable, params.releaseTables);
    handBack(built.columns, params.columnTable, params.releaseTables);
    handBack(built.rows, params.rowTable, params.releaseTables);
}

// A memory copy of a picture, for drawing a picture onto itself.
std::unique_ptr<Bitmap> copyOf(const Bitmap& picture)
{
    auto copy = std::make_unique<Bitmap>();
    copy->setMinFileSize(std::numeric_limits<std::int64_t>::max());
    copy->assign(picture);
    // assign copies pixels, palette and alpha plane; the display settings are taken along here.
    copy->setChannelOffset(picture.getChannelOffset());
    copy->setChannelOffsetActive(picture.getChannelOffsetActive());
    copy->setContrast(picture.getContrast());
    copy->setBlackValue(picture.getBlackValue());
    copy->setWhiteValue(picture.getWhiteValue());
    return copy;
}

// The drawing of the two ...Ex forms: fresh tables released at the end, no update rectangle, the
// alpha plane honoured, no uniform background.
RenderParams simpleParams(std::int32_t destX, std::int32_t destY, std::int32_t destWidth, std::int32_t destHeight,
                          std::int32_t sourceX, std::int32_t sourceY, std::int32_t sourceWidth,
                          std::int32_t sourceHeight, std::int32_t transparency, Resampling filter,
                          BlendOp operation)
{
    RenderParams p;
    p.destX = destX;
    p.destY = destY;
    p.destWidth = destWidth;
    p.destHeight = destHeight;
    p.sourceX = sourceX;
    p.sourceY = sourceY;
    p.sourceWidth = sourceWidth;
    p.sourceHeight = sourceHeight;
    p.useAlpha = true;
    p.uniformBackground = false;
    p.transparency = transparency;
    p.filter = filter;
    p.releaseTables = true;
    p.operation = operation;
    return p;
}

} // namespace

void renderToBitmap(Bitmap& source, Bitmap& destination, const RenderParams& params)
{
    if (&source == &destination) {
        auto copy = copyOf(source);
        renderToBitmap(*copy, destination, params);
        return;
    }
    const auto area = clipArea(params, destination.getWidth(), destination.getHeight(), source.getWidth(),
                               source.getHeight());
    if (!area || source.isEmpty() || destination.isEmpty())
        return;
    // Pixels are written as three bytes each; any other layout would be overrun.
    if (destination.getPixelFormat() != PixelFormat::Rgb24)
        throw std::invalid_argument("Layers can only be drawn onto a 24-bit picture");
    if (takesFilteredPath(source, params, *area))
        renderFiltered(source, destination, params, *area);
    else
        renderNearest(source, destination, params, *area);
}

void renderToBitmapEx(Bitmap& source, Bitmap& destination, std::int32_t destX, std::int32_t destY,
                      std::int32_t destWidth, std::int32_t destHeight, std::int32_t sourceX, std::int32_t sourceY,
                      std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t transparency,
                      Resampling filter, BlendOp operation)
{
    renderToBitmap(source, destination,
                   simpleParams(destX, destY, destWidth, destHeight, sourceX, sourceY, sourceWidth, sourceHeight,
                                transparency, filter, operation));
}

void renderToPlatformBitmap(Bitmap& source, QImage& destination, const RenderParams& params)
{
    Bitmap wrapper;
    wrapper.wrapPlatformBitmap(&destination, false);
    renderToBitmap(source, wrapper, params);
}

void renderToPlatformBitmapEx(Bitmap& source, QImage& destination, std::int32_t destX, std::int32_t destY,
                              std::int32_t destWidth, std::int32_t destHeight, std::int32_t sourceX,
                              std::int32_t sourceY, std::int32_t sourceWidth, std::int32_t sourceHeight,
                              std::int32_t transparency, Resampling filter, BlendOp operation)
{
    renderToPlatformBitmap(source, destination,
                           simpleParams(destX, destY, destWidth, destHeight, sourceX, sourceY, sourceWidth,
                                        sourceHeight, transparency, filter, operation));
}

} // namespace quill
