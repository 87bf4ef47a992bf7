#include "compose/RenderRows.h"

#include "compose/BlendRow.h"
#include "compose/RenderMix.h"
#include "layers/Bitmap.h"

#include <cstring>
#include <vector>

namespace quill::render {

namespace {

std::size_t bytesOf(int pixels) { return static_cast<std::size_t>(pixels) * sizeof(Rgb); }

Rgb* pixelsAt(std::uint8_t* row, int x) { return reinterpret_cast<Rgb*>(row) + x; }

// Under a uniform background, a destination row drawn from the same source row as the row above
// it comes out the same, so it is copied instead of drawn again. Only the drawn run is copied:
// outside it the caller promised nothing. Rows that move (temporary file) are kept in a copy.
class RowRepeater {
public:
    RowRepeater(bool enabled, bool stableRows, int count)
        : enabled_(enabled), stableRows_(stableRows), count_(count)
    {
        if (enabled_ && !stableRows_)
            kept_.resize(static_cast<std::size_t>(count));
    }

    bool repeat(int sourceRow, Rgb* run) const
    {
        if (!enabled_ || sourceRow != lastSourceRow_)
            return false;
        std::memcpy(run, stableRows_ ? lastRun_ : kept_.data(), bytesOf(count_));
        return true;
    }

    void remember(int sourceRow, const Rgb* run)
    {
        if (!enabled_)
            return;
        lastSourceRow_ = sourceRow;
        if (stableRows_)
            lastRun_ = run;
        else
            std::memcpy(kept_.data(), run, bytesOf(count_));
    }

private:
    bool enabled_;
    bool stableRows_;
    int count_;
    int lastSourceRow_ = -1;
    const Rgb* lastRun_ = nullptr;
    std::vector<Rgb> kept_;
};

// How the colours of one row meet the destination, fixed for the drawing.
struct Combiner {
    BlendRowFn blendInPlace = nullptr; // opaque: d = op(c, d)
    BlendRowToFn blendTo = nullptr;    // mixed: c = op(c, d), then mixed into d
    bool opaque = true;
    int transparency = 255;
    const Bitmap* alphaPlane = nullptr;
};

Combiner makeCombiner(const RowJob& job, const PixelReader& reader)
{
    Combiner c;
    c.opaque = job.transparency >= 255 && job.alphaPlane == nullptr;
    c.transparency = job.transparency;
    c.alphaPlane = job.alphaPlane;
    if (reader.blends && job.operation != BlendOp::Normal) {
        if (c.opaque)
            c.blendInPlace = blendRowFunction(job.operation);
        else
            c.blendTo = blendRowToFunction(job.operation);
    }
    return c;
}

} // namespace

std::uint8_t* DestinationRows::row(int y) const
{
    return stable() ? table[static_cast<std::size_t>(y)] : picture->getScanLine(y);
}

void drawRows(const RowJob& job, const PixelReader& reader)
{
    const DrawBounds& b = job.bounds;
    const int count = b.right - b.left + 1;
    const Combiner combine = makeCombiner(job, reader);
    std::vector<Rgb> colours(static_cast<std::size_t>(count));
    std::vector<std::uint8_t> alphas(static_cast<std::size_t>(count));
    RowRepeater repeater(reader.repeatsRows && job.uniformBackground, job.dest.stable(), count);
    // A 1:1 run of alpha values at full transparency is read where it lies.
    const bool alphaInPlace = job.columns == nullptr && job.transparency >= 255;

    for (int y = b.top; y <= b.bottom; ++y) {
        const int sourceRow = job.rows[y - b.top];
        Rgb* d = pixelsAt(job.dest.row(y), b.left);
        if (repeater.repeat(sourceRow, d))
            continue;
        const Rgb* c = reader.read(*reader.settings, job.source->getScanLine(sourceRow), job.columns,
                                   job.firstColumn, count, colours.data());
        if (combine.opaque) {
            if (combine.blendInPlace)
                combine.blendInPlace(c, d, count);
            else if (c != d)
                std::memcpy(d, c, bytesOf(count));
        } else {
            if (combine.blendTo) {
                combine.blendTo(c, d, colours.data(), count);
                c = colours.data();
            }
            if (combine.alphaPlane) {
                const std::uint8_t* planeRow = combine.alphaPlane->getScanLine(sourceRow);
                const std::uint8_t* a = planeRow + job.firstColumn;
                if (!alphaInPlace) {
                    gatherAlpha(planeRow, job.columns, job.firstColumn, count, combine.transparency,
                                alphas.data());
                    a = alphas.data();
                }
                mixPerPixel(c, a, d, count);
            } else {
                mixConstant(c, d, count, combine.transparency);
            }
        }
        repeater.remember(sourceRow, d);
    }
}

void copyRows(const Bitmap& source, const DestinationRows& dest, const DrawBounds& bounds, int firstColumn,
              int firstRow)
{
    const std::size_t bytes = bytesOf(bounds.right - bounds.left + 1);
    for (int y = bounds.top; y <= bounds.bottom; ++y) {
        const std::uint8_t* from = source.getScanLine(firstRow + (y - bounds.top));
        std::memcpy(pixelsAt(dest.row(y), bounds.left), from + 3 * static_cast<std::size_t>(firstColumn), bytes);
    }
}

} // namespace quill::render
