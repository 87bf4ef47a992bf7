#include "compose/Merge.h"

#include "compose/MergeRows.h"
#include "compose/MergeRuns.h"
#include "layers/Bitmap.h"
#include "layers/Layer.h"
#include "layers/PictureLimits.h"
#include "layers/SystemColor.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace quill {

namespace {

using Byte = std::uint8_t;

// Where the two layers and the mask lie after their origins were shifted to 0 or beyond, and the
// output rectangle in those coordinates. 64-bit, since a shift can double an int32 origin.
struct Placement {
    std::int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, mx = 0, my = 0;
    std::int64_t left = 0, top = 0;
    int width = 0;
    int height = 0;
};

// A negative origin becomes 0; the other layer's origin and the mask's move by the same amount.
void shiftToZero(std::int64_t& origin, std::int64_t& otherOrigin, std::int64_t& maskOrigin)
{
    if (origin < 0) {
        otherOrigin -= origin;
        maskOrigin -= origin;
        origin = 0;
    }
}

// A layer's display size as the merge reads it: a layer without width or without height covers
// nothing at all.
std::pair<int, int> displaySize(const Layer& layer)
{
    const int width = std::max(layer.getWidth(), 0);
    const int height = std::max(layer.getHeight(), 0);
    if (width == 0 || height == 0)
        return {0, 0};
    return {width, height};
}

// Origin normalisation in its fixed order: the lower layer first, then the upper one; each shift
// moves the other layer and the mask along, so the relative placement stays. A result beyond the
// picture limits is refused here, before any row or resampled copy is allocated.
Placement place(const Layer& lower, const Layer& upper, const Layer* mask, bool cropToUnion)
{
    const auto [w1, h1] = displaySize(lower);
    const auto [w2, h2] = displaySize(upper);
    Placement p;
    p.x1 = lower.originX;
    p.y1 = lower.originY;
    p.x2 = upper.originX;
    p.y2 = upper.originY;
    if (mask) {
        p.mx = mask->originX;
        p.my = mask->originY;
        const auto [mw, mh] = displaySize(*mask);
        checkPictureLimits(mw, mh, 8, false, "mask at its display size");
    }
    shiftToZero(p.x1, p.x2, p.mx);
    shiftToZero(p.y1, p.y2, p.my);
    shiftToZero(p.x2, p.x1, p.mx);
    shiftToZero(p.y2, p.y1, p.my);
    const std::int64_t right = std::max(p.x1 + w1, p.x2 + w2);
    const std::int64_t bottom = std::max(p.y1 + h1, p.y2 + h2);
    if (cropToUnion) {
        p.left = std::min(p.x1, p.x2);
        p.top = std::min(p.y1, p.y2);
    }
    checkPictureLimits(right - p.left, bottom - p.top, 24, true, "merged picture");
    p.width = int(right - p.left);
    p.height = int(bottom - p.top);
    return p;
}

enum class Cover : std::uint8_t { Neither, Lower, Upper, Both };

// A stretch of output columns [start, end) covered by the same layers; the same for every row.
struct Segment {
    int start = 0;
    int end = 0;
    Cover cover = Cover::Neither;
    bool inMask = false;
};

// Output column where a span of `size` columns from `origin` begins and ends, clipped to the output.
struct ColumnSpan {
    std::int64_t first;
    std::int64_t last; // one past
    bool covers(std::int64_t column) const { return column >= first && column < last; }
};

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

// The rows one output row is made of; a layer without a row there reads as the background row
// with the zero row as its alpha.
struct SourceRows {
    const Rgb* lower;
    const Byte* lowerAlpha;
    const Rgb* upper;
    const Byte* upperAlpha;
    const Byte* mask; // null without a mask
    Rgb* out;
    Byte* outAlpha;
};

std::optional<int> rowWithin(std::int64_t y, std::int64_t origin, int size)
{
    const std::int64_t row = y - origin;
    if (row < 0 || row >= size)
        return std::nullopt;
    return int(row);
}

// Allocates the destination to W x H, 24-bit, with an alpha plane of that size.
Bitmap& prepareDestination(Bitmap& destination, int width, int height)
{
    if (destination.getWidth() != width || destination.getHeight() != height ||
        destination.getPixelFormat() != PixelFormat::Rgb24)
        destination.allocate(width, height, PixelFormat::Rgb24);
    const Bitmap* plane = destination.getAlphaChannelIfAny();
    if (plane && (plane->getWidth() != width || plane->getHeight() != height))
        destination.setAlphaChannel(nullptr);
    Bitmap& alpha = destination.getAlphaChannel();
    alpha.setFull(false);
    return alpha;
}

// One merge call: the row readers, work rows and the column segments, then the pass over the rows.
class MergePass {
  public:
    MergePass(const Layer& lower, const Layer& upper, const Layer* mask, Resampling filter, Color background,
              bool cropToUnion)
        : place_(place(lower, upper, mask, cropToUnion)), lower_(lower, filter), upper_(upper, filter),
          t1_(std::clamp(lower.transparency, 0, 255)), t2_(std::clamp(upper.transparency, 0, 255)),
          combiner_(upper.operation, t1_, t2_, mask != nullptr)
    {
        if (mask)
            mask_.emplace(*mask);
        const int maskWidth = mask_ ? mask_->width() : 0;
        const Color colour = resolveColor(background);
        backgroundRow_.assign(std::size_t(place_.width),
                              Rgb{colorBlue(colour), colorGreen(colour), colorRed(colour)});
        // Read as alpha at the layers' columns and as mask values at the mask's columns, which may
        // reach beyond the output.
        zeroRow_.assign(std::size_t(std::max(place_.width, maskWidth)), 0);
        lowerFirst_ = place_.x1 - place_.left;
        upperFirst_ = place_.x2 - place_.left;
        maskFirst_ = place_.mx - place_.left;
        std::optional<ColumnSpan> maskSpan;
        if (mask_)
            maskSpan = ColumnSpan{maskFirst_, maskFirst_ + maskWidth};
        segments_ = columnSegments(place_.width, {lowerFirst_, lowerFirst_ + lower_.width()},
                                   {upperFirst_, upperFirst_ + upper_.width()}, maskSpan);
    }

    int width() const { return place_.width; }
    int height() const { return place_.height; }

    // Writes output row oy into `out` and `outAlpha`; returns whether every alpha value is 255.
    bool row(int oy, Rgb* out, Byte* outAlpha)
    {
        const std::int64_t y = place_.top + oy;
        SourceRows rows{backgroundRow_.data(),
                        zeroRow_.data(),
                        backgroundRow_.data(),
                        zeroRow_.data(),
                        nullptr,
                        out,
                        outAlpha};
        if (const auto r = rowWithin(y, place_.y1, lower_.height())) {
            rows.lower = lower_.colour(*r);
            rows.lowerAlpha = lower_.alpha(*r);
        }
        if (const auto r = rowWithin(y, place_.y2, upper_.height())) {
            rows.upper = upper_.colour(*r);
            rows.upperAlpha = upper_.alpha(*r);
        }
        if (mask_) {
            const auto r = rowWithin(y, place_.my, mask_->height());
            rows.mask = r ? mask_->row(*r) : zeroRow_.data();
        }
        for (const Segment& segment : segments_)
            runSegment(segment, rows);
        Byte all = 255;
        for (int x = 0; x < place_.width; ++x)
            all &= outAlpha[x];
        return all == 255;
    }

  private:
    void runSegment(const Segment& s, const SourceRows& rows)
    {
        const int n = s.end - s.start;
        Rgb* out = rows.out + s.start;
        Byte* outAlpha = rows.outAlpha + s.start;
        const std::ptrdiff_t d1 = s.start - lowerFirst_;
        const std::ptrdiff_t d2 = s.start - upperFirst_;
        const Byte* mask = !rows.mask ? nullptr
                           : s.inMask ? rows.mask + (s.start - maskFirst_)
                                      : zeroRow_.data();
        switch (s.cover) {
        case Cover::Neither:
            std::copy_n(backgroundRow_.data(), n, out);
            std::memset(outAlpha, 0, std::size_t(n));
            break;
        case Cover::Lower:
            std::memcpy(out, rows.lower + d1, 3 * std::size_t(n));
            merge::limitAlphaRun(rows.lowerAlpha + d1, t1_, outAlpha, n);
            break;
        case Cover::Upper:
            std::memcpy(out, rows.upper + d2, 3 * std::size_t(n));
            if (mask)
                merge::limitAlphaRun(rows.upperAlpha + d2, mask, t2_, outAlpha, n);
            else
                merge::limitAlphaRun(rows.upperAlpha + d2, t2_, outAlpha, n);
            break;
        case Cover::Both:
            combiner_({rows.lower + d1, rows.lowerAlpha + d1, rows.upper + d2, rows.upperAlpha + d2, mask,
                       out, outAlpha, n});
            break;
        }
    }

    Placement place_; // first: it is checked before any row is made
    merge::LayerRows lower_;
    merge::LayerRows upper_;
    std::optional<merge::MaskRows> mask_;
    int t1_;
    int t2_;
    merge::Combiner combiner_;
    std::vector<Rgb> backgroundRow_;
    std::vector<Byte> zeroRow_;
    std::int64_t lowerFirst_ = 0;
    std::int64_t upperFirst_ = 0;
    std::int64_t maskFirst_ = 0;
    std::vector<Segment> segments_;
};

void mergeInto(const Layer& lower, const Layer& upper, const Layer* mask, Bitmap& destination,
               Resampling filter, Color background, bool cropToUnion)
{
    MergePass pass(lower, upper, mask, filter, background, cropToUnion);
    if (pass.width() == 0 || pass.height() == 0) {
        destination.allocate(pass.width(), pass.height(), PixelFormat::Rgb24);
        return;
    }
    Bitmap& alpha = prepareDestination(destination, pass.width(), pass.height());
    bool opaque = true;
    for (int oy = 0; oy < pass.height(); ++oy) {
        Rgb* out = reinterpret_cast<Rgb*>(destination.getScanLine(oy));
        opaque = pass.row(oy, out, alpha.getScanLine(oy)) && opaque;
    }
    // The plane is known to be all 255 without scanning it again.
    if (opaque)
        destination.removeAlphaChannel(false);
}

bool holds(const Layer& layer, const Bitmap& buffer)
{
    const Bitmap& own = layer.getBitmap();
    return &own == &buffer || own.getAlphaChannelIfAny() == &buffer;
}

} // namespace

void mergeLayers(const Layer& lower, const Layer& upper, const Layer* mask, Bitmap& destination,
                 Resampling filter, Color background, bool cropToUnion)
{
    // A destination that is one of the inputs is written only after every input row was read.
    if (holds(lower, destination) || holds(upper, destination) || (mask && holds(*mask, destination))) {
        Bitmap result;
        mergeInto(lower, upper, mask, result, filter, background, cropToUnion);
        destination.assign(result);
        return;
    }
    mergeInto(lower, upper, mask, destination, filter, background, cropToUnion);
}

} // namespace quill
