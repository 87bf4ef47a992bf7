/*
 * Implements the merge pass. place turns the two layer boxes and the optional mask box into one
 * output rectangle, and columnSegments cuts its columns into stretches covered by the same layers.
 * MergePass::run then walks the output rows: for each it picks every source row, or the background
 * and zero rows, and hands each segment to runSegment. OutRows and the row tables take row
 * addresses up front on the calling thread, which is what lets runBanded split the rows over
 * threads. A buffer in a temporary file, or an empty one, gets no table, and the pass then runs on
 * one thread.
 */
#include "compose/MergePass.h"

#include "layers/Layer.h"
#include "pixels/Bitmap.h"
#include "pixels/ParallelBands.h"
#include "pixels/PictureLimits.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace quill::merge {

namespace {

using Byte = std::uint8_t;

// Rows per band: a band of a 4K row count is a few hundred thousand pixels, far more work than
// handing it to a thread costs.
constexpr int minBandRows = 16;

// A negative origin becomes 0; the other layer's origin and the mask's move by the same amount.
void shiftToZero(std::int64_t& origin, std::int64_t& otherOrigin, std::int64_t& maskOrigin)
{
    // Only a negative origin moves anything: a lower x of -5 and an upper x of 3 become 0 and 8,
    // which keeps their 8-column distance.
    if (origin < 0) {
        otherOrigin -= origin;
        maskOrigin -= origin;
        origin = 0;
    }
}

// Output column where a span of columns begins and ends, clipped to the output.
struct ColumnSpan {
    std::int64_t first;
    std::int64_t last; // one past
    bool covers(std::int64_t column) const { return column >= first && column < last; }
};

// Every span edge, clamped to the output, becomes a cut, so no edge falls inside a segment and the
// cover found at its first column holds across it. Example: width 12, lower [0,10) and upper
// [8,12) give cuts 0, 8, 10, 12 and the segments Lower [0,8), Both [8,10) and Upper [10,12).
std::vector<Segment> columnSegments(int width, ColumnSpan lower, ColumnSpan upper,
                                    std::optional<ColumnSpan> mask)
{
    std::vector<std::int64_t> cuts{0, width, lower.first, lower.last, upper.first, upper.last};
    if (mask) {
        cuts.push_back(mask->first);
        cuts.push_back(mask->last);
    }
    for (auto& cut : cuts)
        cut = std::clamp<std::int64_t>(cut, 0, width);
    std::sort(cuts.begin(), cuts.end());
    // Duplicate cuts are removed so that no empty segment is made; a span wholly outside the
    // output clamps to a single cut and adds nothing.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<Segment> segments;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const std::int64_t at = cuts[i];
        const bool l = lower.covers(at);
        const bool u = upper.covers(at);
        const Cover cover = l && u ? Cover::Both : l ? Cover::Lower : u ? Cover::Upper : Cover::Neither;
        segments.push_back({int(at), int(cuts[i + 1]), cover, mask && mask->covers(at)});
    }
    return segments;
}

// Maps an absolute row to a row of something that starts at `origin` and is `size` rows tall, or
// to nothing when it falls outside; with a size of 0 no row is ever found.
std::optional<int> rowWithin(std::int64_t y, std::int64_t origin, int size)
{
    const std::int64_t row = y - origin;
    if (row < 0 || row >= size)
        return std::nullopt;
    return int(row);
}

// An empty table tells OutRows to fetch each row when it is asked for, since a file-backed buffer
// maps its rows only a window at a time and their addresses cannot be kept.
std::vector<Byte*> rowTable(Bitmap& bitmap)
{
    std::vector<Byte*> rows;
    if (bitmap.getLocation() == Location::File || bitmap.isEmpty())
        return rows;
    rows.resize(std::size_t(bitmap.getHeight()));
    for (int y = 0; y < bitmap.getHeight(); ++y)
        rows[std::size_t(y)] = bitmap.getScanLine(y);
    return rows;
}

} // namespace

// Negative sizes count as 0, and a zero in either dimension makes both 0, so a layer that covers
// nothing adds only its origin to the union.
LayerBox boxOf(const Layer& layer)
{
    const int width = std::max(layer.getWidth(), 0);
    const int height = std::max(layer.getHeight(), 0);
    if (width == 0 || height == 0)
        return {layer.originX, layer.originY, 0, 0};
    return {layer.originX, layer.originY, width, height};
}

Placement place(const LayerBox& lower, const LayerBox& upper, const std::optional<LayerBox>& mask,
                bool cropToUnion)
{
    Placement p;
    p.x1 = lower.x;
    p.y1 = lower.y;
    p.x2 = upper.x;
    p.y2 = upper.y;
    if (mask) {
        p.mx = mask->x;
        p.my = mask->y;
        // The mask is checked at its display size at 8 bits per pixel, before any of its rows
        // exist.
        checkPictureLimits(mask->width, mask->height, 8, false, "mask at its display size");
    }
    // The order matters because each shift moves the other layer and the mask along. Example: a
    // lower x of -5 and an upper x of -8 first give 0 and -3, then the upper shift gives 3 and 0.
    shiftToZero(p.x1, p.x2, p.mx);
    shiftToZero(p.y1, p.y2, p.my);
    shiftToZero(p.x2, p.x1, p.mx);
    shiftToZero(p.y2, p.y1, p.my);
    const std::int64_t right = std::max(p.x1 + lower.width, p.x2 + upper.width);
    const std::int64_t bottom = std::max(p.y1 + lower.height, p.y2 + upper.height);
    // Without cropping, the output starts at 0 in the shifted coordinates, so a gap left of or
    // above both layers is part of it.
    if (cropToUnion) {
        p.left = std::min(p.x1, p.x2);
        p.top = std::min(p.y1, p.y2);
    }
    // The check runs on the 64-bit extent before it is narrowed to int below, so an oversized
    // result throws instead of wrapping.
    checkPictureLimits(right - p.left, bottom - p.top, 24, true, "merged picture");
    p.width = int(right - p.left);
    p.height = int(bottom - p.top);
    return p;
}

// --- OutRows -----------------------------------------------------------------------------------

OutRows::OutRows(Bitmap& colour, Bitmap& alpha, int left, int top)
    : colour_(colour), alpha_(alpha), left_(left), top_(top), colourRows_(rowTable(colour)),
      alphaRows_(rowTable(alpha))
{
    // When there is no alpha table, the colour table is dropped too, so threadSafe() is false
    // whenever either buffer must be fetched row by row.
    if (alphaRows_.empty())
        colourRows_.clear();
}

Rgb* OutRows::colour(int row) const
{
    // Rows are offset by top_ and pixels by left_, which puts output (0, 0) at the buffer's (left,
    // top).
    Byte* bytes = colourRows_.empty() ? colour_.getScanLine(top_ + row) : colourRows_[std::size_t(top_ + row)];
    return reinterpret_cast<Rgb*>(bytes) + left_;
}

std::uint8_t* OutRows::alpha(int row) const
{
    Byte* bytes = alphaRows_.empty() ? alpha_.getScanLine(top_ + row) : alphaRows_[std::size_t(top_ + row)];
    return bytes + left_;
}

// --- MergePass ---------------------------------------------------------------------------------

// The rows one output row is made of; a layer without a row there reads as the background row
// with the zero row as its alpha.
template <class LowerRows>
struct MergePass<LowerRows>::SourceRows {
    const Rgb* lower;
    const Byte* lowerAlpha;
    const Rgb* upper;
    const Byte* upperAlpha;
    const Byte* mask; // null without a mask
    Rgb* out;
    Byte* outAlpha;
    bool lowerInPlace; // out is the lower row itself
};

// Both transparencies are clamped to 0..255. The column spans are kept in output columns: each
// shifted origin minus the output's left edge.
template <class LowerRows>
MergePass<LowerRows>::MergePass(const Placement& place, const LowerRows& lower, int lowerTransparency,
                                UpperLayer upper, const MaskRows* mask, Rgb background, Target target)
    : place_(place), lower_(lower), upper_(upper.rows), mask_(mask), t1_(std::clamp(lowerTransparency, 0, 255)),
      t2_(std::clamp(upper.transparency, 0, 255)), operation_(upper.operation), target_(target)
{
    const int maskWidth = mask_ ? mask_->width() : 0;
    backgroundRow_.assign(std::size_t(place_.width), background);
    // Read as alpha at the layers' columns and as mask values at the mask's columns, which may
    // reach beyond the output.
    zeroRow_.assign(std::size_t(std::max(place_.width, maskWidth)), 0);
    // These are non-negative for the two layers, since left is at most either shifted origin; the
    // mask's can be negative, and columnSegments clamps it.
    lowerFirst_ = place_.x1 - place_.left;
    upperFirst_ = place_.x2 - place_.left;
    maskFirst_ = place_.mx - place_.left;
    std::optional<ColumnSpan> maskSpan;
    if (mask_)
        maskSpan = ColumnSpan{maskFirst_, maskFirst_ + maskWidth};
    segments_ = columnSegments(place_.width, {lowerFirst_, lowerFirst_ + lower_.width()},
                               {upperFirst_, upperFirst_ + upper_.width()}, maskSpan);
}

template <class LowerRows>
bool MergePass<LowerRows>::threadSafe() const
{
    return lower_.threadSafe() && upper_.threadSafe() && (!mask_ || mask_->threadSafe());
}

template <class LowerRows>
bool MergePass<LowerRows>::run(int first, int end, const OutRows& out) const
{
    // The Combiner and the scratch rows are made per call, so bands running on different threads
    // share nothing they write; a layer's row is converted into its scratch when it cannot be read
    // as it lies.
    Combiner combiner(operation_, t1_, t2_, mask_ != nullptr);
    std::vector<Rgb> lowerScratch(std::size_t(lower_.width()));
    std::vector<Rgb> upperScratch(std::size_t(upper_.width()));
    Byte all = 255;
    for (int oy = first; oy < end; ++oy) {
        const std::int64_t y = place_.top + oy;
        SourceRows rows{backgroundRow_.data(), zeroRow_.data(), backgroundRow_.data(), zeroRow_.data(), nullptr,
                        nullptr, nullptr, false};
        // lowerInPlace is set only for rows the lower picture has; every other row keeps the
        // background and zero rows as its sources.
        if (const auto r = rowWithin(y, place_.y1, lower_.height())) {
            rows.lower = lower_.colour(*r, lowerScratch.data());
            rows.lowerAlpha = lower_.alpha(*r);
            rows.lowerInPlace = target_ == Target::InPlace;
        }
        if (const auto r = rowWithin(y, place_.y2, upper_.height())) {
            rows.upper = upper_.colour(*r, upperScratch.data());
            rows.upperAlpha = upper_.alpha(*r);
        }
        if (mask_) {
            const auto r = rowWithin(y, place_.my, mask_->height());
            // Rows above or below the mask read the zero row, which gives the upper layer no
            // coverage there.
            rows.mask = r ? mask_->row(*r) : zeroRow_.data();
        }
        rows.out = out.colour(oy);
        rows.outAlpha = out.alpha(oy);
        for (const Segment& segment : segments_)
            runSegment(segment, rows, combiner);
        // In place the alpha is not scanned and `all` stays 255, so for that target the return
        // value carries no information.
        if (target_ == Target::Separate)
            for (int x = 0; x < place_.width; ++x)
                all &= rows.outAlpha[x];
    }
    return all == 255;
}

template <class LowerRows>
void MergePass<LowerRows>::runSegment(const Segment& s, const SourceRows& rows, Combiner& combiner) const
{
    const int n = s.end - s.start;
    Rgb* out = rows.out + s.start;
    Byte* outAlpha = rows.outAlpha + s.start;
    // These are offsets into the source rows: the segment's first output column minus where each
    // layer starts. They are used only under a cover that includes that layer, where they are
    // non-negative.
    const std::ptrdiff_t d1 = s.start - lowerFirst_;
    const std::ptrdiff_t d2 = s.start - upperFirst_;
    // Outside the mask's columns the zero row stands in for the mask values.
    const Byte* mask = !rows.mask ? nullptr
                       : s.inMask ? rows.mask + (s.start - maskFirst_)
                                  : zeroRow_.data();
    const bool inPlace = target_ == Target::InPlace;
    switch (s.cover) {
    case Cover::Neither:
        if (inPlace)
            break; // outside the lower picture: background with alpha 0 already
        std::copy_n(backgroundRow_.data(), n, out);
        std::memset(outAlpha, 0, std::size_t(n));
        break;
    case Cover::Lower:
        // In place, the lower pixels are already there (outside its rows: background, alpha 0).
        if (!inPlace)
            std::memcpy(out, rows.lower + d1, 3 * std::size_t(n));
        // In place, the alpha already held is limited only when the lower transparency is below
        // 255 and the row belongs to the lower picture; a limit of 255 would leave every value as
        // it is.
        if (!inPlace || (t1_ < 255 && rows.lowerInPlace))
            limitAlphaRun(rows.lowerAlpha + d1, t1_, outAlpha, n);
        break;
    case Cover::Upper:
        std::memcpy(out, rows.upper + d2, 3 * std::size_t(n));
        if (mask)
            limitAlphaRun(rows.upperAlpha + d2, mask, t2_, outAlpha, n);
        else
            limitAlphaRun(rows.upperAlpha + d2, t2_, outAlpha, n);
        break;
    case Cover::Both:
        combiner({rows.lower + d1, rows.lowerAlpha + d1, rows.upper + d2, rows.upperAlpha + d2, mask, out, outAlpha,
                  n});
        break;
    }
}

template <class LowerRows>
bool runBanded(const MergePass<LowerRows>& pass, int rows, const OutRows& out)
{
    if (!pass.threadSafe() || !out.threadSafe())
        return pass.run(0, rows, out);
    std::atomic<bool> opaque{true};
    // Any band that writes an alpha below 255 clears the flag, so the result is opaque only when
    // no band did.
    forEachBand(rows, minBandRows, [&](int first, int end) {
        if (!pass.run(first, end, out))
            opaque.store(false, std::memory_order_relaxed);
    });
    return opaque.load();
}

// The template is defined in this file, so both lower-row kinds are instantiated here explicitly.
template class MergePass<LayerRows>;
template class MergePass<RectRows>;
template bool runBanded(const MergePass<LayerRows>&, int, const OutRows&);
template bool runBanded(const MergePass<RectRows>&, int, const OutRows&);

} // namespace quill::merge
