#include "compose/RenderRows.h"

#include "compose/BlendRow.h"
#include "compose/RenderMix.h"
#include "pixels/Bitmap.h"

#include <algorithm>
#include <array>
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

// How the colours of one row meet the destination, fixed for the drawing: an opaque drawing
// blends in place (or copies), any other blends and mixes in one pass (BlendRowMixFn).
struct Combiner {
    BlendRowFn blendInPlace = nullptr; // opaque and blended: d = op(c, d)
    BlendRowMixFn blendMix = nullptr;  // not opaque: d = mix(op(c, d), d, alpha)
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
    const BlendOp op = reader.blends ? job.operation : BlendOp::Normal;
    if (c.opaque) {
        if (op != BlendOp::Normal)
            c.blendInPlace = blendRowFunction(op);
    } else {
        c.blendMix = blendRowMixFunction(op);
    }
    return c;
}

// Rows are drawn in runs, so that the scratch rows stay in the first-level cache; long enough that
// a row is a few calls. The runs are read and written in order, which the hardware prefetchers
// follow: fetching each next run ahead in software, in one burst per run, measured slower.
constexpr int runLength = 512;

struct RunScratch {
    std::array<Rgb, runLength> colours;
    std::array<std::uint8_t, runLength> alphas;
};

struct RowPointers {
    const std::uint8_t* source = nullptr;
    const std::uint8_t* alpha = nullptr; // the alpha plane's row, when the plane is used
    Rgb* dest = nullptr;                 // the first drawn pixel
    // The same run of the source and alpha rows a few rows further down, fetched ahead; null when
    // there is none or the source is read through a column table.
    const std::uint8_t* sourceAhead = nullptr;
    const std::uint8_t* alphaAhead = nullptr;
};

// A 1:1 drawing streams its source (and alpha) rows from memory while the destination rows stay
// in the cache; one sequential stream keeps too few reads in flight to fill the memory bus. Each
// run therefore asks for the same run `rowsAhead` rows down, a second stream the hardware
// prefetchers then follow along.
constexpr int rowsAhead = 2;
constexpr std::size_t cacheLine = 64;

void fetchAhead(const std::uint8_t* start, std::size_t bytes)
{
    for (std::size_t at = 0; at < bytes; at += cacheLine)
        __builtin_prefetch(start + at, 0, 3);
}

// Draws `count` pixels of a row from pixel `from` of its drawn run.
void drawRun(const RowJob& job, const PixelReader& reader, const Combiner& combine, const RowPointers& row,
             int from, int count, RunScratch& scratch)
{
    const std::int32_t* columns = job.columns ? job.columns + from : nullptr;
    const int first = job.firstColumn + from;
    Rgb* d = row.dest + from;
    if (row.sourceAhead) {
        fetchAhead(row.sourceAhead + 3 * static_cast<std::size_t>(first), bytesOf(count));
        if (row.alphaAhead)
            fetchAhead(row.alphaAhead + first, static_cast<std::size_t>(count));
    }
    // A plain opaque drawing reads the pixels straight into the destination.
    Rgb* target = combine.opaque && !combine.blendInPlace ? d : scratch.colours.data();
    const Rgb* c = reader.read(*reader.settings, row.source, columns, first, count, target);
    if (combine.opaque) {
        if (combine.blendInPlace)
            combine.blendInPlace(c, d, count);
        else if (c != d)
            std::memcpy(d, c, bytesOf(count));
        return;
    }
    if (!row.alpha) {
        combine.blendMix(c, nullptr, combine.transparency, d, count);
        return;
    }
    // A 1:1 run of alpha values at full transparency is read where it lies.
    const std::uint8_t* a = row.alpha + first;
    if (columns || combine.transparency < 255) {
        gatherAlpha(row.alpha, columns, first, count, combine.transparency, scratch.alphas.data());
        a = scratch.alphas.data();
    }
    combine.blendMix(c, a, 0, d, count);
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
    RunScratch scratch;
    RowRepeater repeater(reader.repeatsRows && job.uniformBackground, job.dest.stable(), count);
    // Rows of a temporary file are mapped one at a time: none is asked for ahead.
    const bool fetchesAhead = !job.columns && job.source->getLocation() != Location::File &&
                              (!combine.alphaPlane || combine.alphaPlane->getLocation() != Location::File);
    const int lastRow = std::max(b.bottom, job.lastDrawingRow);

    for (int y = b.top; y <= b.bottom; ++y) {
        const int sourceRow = job.rows[y - b.top];
        Rgb* d = pixelsAt(job.dest.row(y), b.left);
        if (repeater.repeat(sourceRow, d))
            continue;
        RowPointers row;
        row.source = job.source->getScanLine(sourceRow);
        row.alpha = combine.alphaPlane ? combine.alphaPlane->getScanLine(sourceRow) : nullptr;
        row.dest = d;
        if (fetchesAhead && y + rowsAhead <= lastRow) {
            const int aheadRow = job.rows[y + rowsAhead - b.top];
            row.sourceAhead = job.source->getScanLine(aheadRow);
            row.alphaAhead = combine.alphaPlane ? combine.alphaPlane->getScanLine(aheadRow) : nullptr;
        }
        for (int from = 0; from < count; from += runLength) {
            drawRun(job, reader, combine, row, from, std::min(runLength, count - from), scratch);
        }
        repeater.remember(sourceRow, d);
    }
}

void copyRows(const Bitmap& source, const DestinationRows& dest, const DrawBounds& bounds, int firstColumn,
              int firstRow, int lastRow)
{
    const std::size_t bytes = bytesOf(bounds.right - bounds.left + 1);
    const std::size_t offset = 3 * static_cast<std::size_t>(firstColumn);
    const bool fetchesAhead = source.getLocation() != Location::File;
    for (int y = bounds.top; y <= bounds.bottom; ++y) {
        const int sourceRow = firstRow + (y - bounds.top);
        if (fetchesAhead && sourceRow + rowsAhead <= lastRow)
            fetchAhead(source.getScanLine(sourceRow + rowsAhead) + offset, bytes);
        std::memcpy(pixelsAt(dest.row(y), bounds.left), source.getScanLine(sourceRow) + offset, bytes);
    }
}

} // namespace quill::render
