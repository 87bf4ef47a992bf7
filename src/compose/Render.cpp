#include "compose/Render.h"

#include "compose/RenderArea.h"
#include "compose/RenderFiltered.h"
#include "compose/RenderPixels.h"
#include "compose/RenderRows.h"
#include "pixels/Bitmap.h"
#include "pixels/ParallelBands.h"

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

} // namespace

// A nearest-neighbour drawing ready to draw: its tables, where its rows go, and either a plain copy
// of rows or a row job with its pixel reader. Empty bounds draw nothing.
struct RowBandDrawing::State {
    BuiltTables built;
    DestinationRows rows;
    DrawBounds bounds;
    const Bitmap* source = nullptr;
    bool plainCopy = false;
    // Plain copy: the source column and row of the first drawn pixel.
    int copyColumn = 0;
    int copyRow = 0;
    RowJob job;
    PixelReader reader;

    void draw(int top, int bottom) const;
};

namespace {

// Fills `s` for a drawing of `source` over `area`; its bounds stay empty when nothing is drawn.
void prepareNearest(const Bitmap& source, Bitmap& destination, const RenderParams& p, const ClippedArea& area,
                    RowBandDrawing::State& s)
{
    s.rows = destinationRows(destination, p, s.built);
    s.source = &source;
    const int sourceW = source.getWidth();
    const int sourceH = source.getHeight();
    DrawBounds b = drawBounds(area, p.updateRect, destination.getWidth(), destination.getHeight());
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
        s.plainCopy = true;
        s.copyColumn = b.left - area.destX + area.sourceX;
        s.copyRow = b.top - area.destY + area.sourceY;
        s.bounds = b;
        return;
    }

    const auto columns = sourceTable(p.columnTable, s.built.columns, area.destWidth, area.rx, area.sourceX);
    const auto sourceRows = sourceTable(p.rowTable, s.built.rows, area.destHeight, area.ry, area.sourceY);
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
    s.reader = makePixelReader(source, p.operation, consecutive);
    if (!s.reader.read)
        return;
    RowJob& job = s.job;
    job.source = &source;
    job.alphaPlane = plane;
    job.dest = s.rows;
    job.bounds = b;
    job.columns = consecutive ? nullptr : columns.data() + firstColumn;
    job.firstColumn = consecutive ? columns[static_cast<std::size_t>(firstColumn)] : 0;
    job.rows = sourceRows.data() + firstRow;
    job.transparency = p.transparency;
    job.operation = p.operation;
    job.uniformBackground = p.uniformBackground;
    s.bounds = b;
}

bool inTemporaryFile(const Bitmap* picture)
{
    return picture && picture->getLocation() == Location::File;
}

// Rows that keep one address for the whole drawing, whichever thread asks: none in a temporary
// file, whose rows are mapped one at a time.
bool rowsStayPut(const Bitmap& source, const Bitmap& destination, const RenderParams& p)
{
    return !inTemporaryFile(&source) && !inTemporaryFile(usedAlphaPlane(source, p.useAlpha)) &&
           !inTemporaryFile(&destination);
}

// A band of fewer pixels costs more to hand to a thread than to draw.
constexpr int minBandPixels = 1 << 15;

void renderNearest(const Bitmap& source, Bitmap& destination, const RenderParams& params, const ClippedArea& area)
{
    RowBandDrawing::State s;
    // A drawing that fails half-way (a file row that cannot be mapped, memory) leaves the
    // destination partly drawn; the failure goes to the caller, which names what was drawn.
    prepareNearest(source, destination, params, area, s);
    const DrawBounds& b = s.bounds;
    if (!b.empty()) {
        if (params.inBands && rowsStayPut(source, destination, params)) {
            const int width = b.right - b.left + 1;
            forEachBand(b.bottom - b.top + 1, std::max(1, minBandPixels / width),
                        [&](int first, int end) { s.draw(b.top + first, b.top + end - 1); });
        } else {
            s.draw(b.top, b.bottom);
        }
    }
    handBack(s.built.rowStarts, params.rowStartTable, params.releaseTables);
    handBack(s.built.columns, params.columnTable, params.releaseTables);
    handBack(s.built.rows, params.rowTable, params.releaseTables);
}

// A memory copy of a picture, for drawing a picture onto itself.
std::unique_ptr<Bitmap> copyOf(const Bitmap& picture)
{
    auto copy = std::make_unique<Bitmap>();
    copy->setMinFileSize(std::numeric_limits<std::int64_t>::max());
    copy->assign(picture);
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

// Rows top..bottom (both included) of the drawing, cut to its bounds.
void RowBandDrawing::State::draw(int top, int bottom) const
{
    top = std::max(top, bounds.top);
    bottom = std::min(bottom, bounds.bottom);
    if (top > bottom || bounds.empty())
        return;
    if (plainCopy) {
        copyRows(*source, rows, DrawBounds{bounds.left, top, bounds.right, bottom}, copyColumn,
                 copyRow + (top - bounds.top), copyRow + (bounds.bottom - bounds.top));
        return;
    }
    RowJob band = job;
    band.bounds.top = top;
    band.bounds.bottom = bottom;
    band.rows = job.rows + (top - bounds.top);
    band.lastDrawingRow = bounds.bottom;
    drawRows(band, reader);
}

RowBandDrawing::RowBandDrawing(std::unique_ptr<State> state) : state_(std::move(state)) {}

RowBandDrawing::~RowBandDrawing() = default;

std::unique_ptr<RowBandDrawing> RowBandDrawing::prepare(Bitmap& source, Bitmap& destination,
                                                        const RenderParams& params)
{
    if (&source == &destination || !rowsStayPut(source, destination, params))
        return nullptr;
    auto state = std::make_unique<State>();
    const auto area = clipArea(params, destination.getWidth(), destination.getHeight(), source.getWidth(),
                               source.getHeight());
    if (area && !source.isEmpty() && !destination.isEmpty()) {
        if (destination.getPixelFormat() != PixelFormat::Rgb24)
            throw std::invalid_argument("Layers can only be drawn onto a 24-bit picture");
        if (takesFilteredPath(source, params, *area))
            return nullptr;
        prepareNearest(source, destination, params, *area, *state);
    }
    return std::unique_ptr<RowBandDrawing>(new RowBandDrawing(std::move(state)));
}

void RowBandDrawing::drawBand(int firstRow, int endRow) const
{
    state_->draw(firstRow, endRow - 1);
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
