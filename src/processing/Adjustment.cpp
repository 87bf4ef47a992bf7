/*
 * Ties the preview pages to the alternatives of the adjustment variant by index. It also builds an
 * alternative's default settings from a runtime index, rescales pixel lengths for a reduced
 * preview, and dispatches an adjustment to its filter function through std::visit.
 */
#include "processing/Adjustment.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quill {

namespace {

template <class... Handlers> struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

// Walks the alternatives at compile time, with one instantiation per index, and returns the first
// one whose position equals the runtime index, value-initialised through in_place_index. An index
// past the last throws. Example: index 2 gives HslShift.
template <std::size_t Index = 0> Adjustment defaultAt(std::size_t index)
{
    if constexpr (Index < std::variant_size_v<AdjustmentVariant>) {
        if (index == Index)
            return Adjustment(std::in_place_index<Index>);
        return defaultAt<Index + 1>(index);
    } else {
        throw std::invalid_argument("No adjustment belongs to this preview page");
    }
}

} // namespace

PreviewPage pageOf(const Adjustment& adjustment)
{
    return PreviewPage(adjustment.index() + 1);
}

Adjustment defaultAdjustment(PreviewPage page)
{
    if (page == PreviewPage::All)
        throw std::invalid_argument("No adjustment belongs to this preview page");
    return defaultAt(std::size_t(page) - 1);
}

bool needsColor(const Adjustment& adjustment)
{
    return std::holds_alternative<HsvShift>(adjustment) || std::holds_alternative<HslShift>(adjustment) ||
           std::holds_alternative<RgbOffsets>(adjustment);
}

Adjustment scaledAdjustment(const Adjustment& adjustment, double factor)
{
    // The negated comparison also catches NaN; a factor of 1 or more leaves the adjustment as it
    // is.
    if (!(factor > 0.0) || factor >= 1.0)
        return adjustment;
    return std::visit(
        Overloaded{
            [&](BumpMap s) -> Adjustment {
                // Slopes grow as the picture shrinks: the same heights over fewer pixels.
                s.depth *= factor;
                return s;
            },
            [&](Wave s) -> Adjustment {
                s.amplitude *= factor;
                // Example: wavelength 10 at factor 0.1 would be 1, and is kept at 2.
                s.wavelength = std::max(2.0, s.wavelength * factor);
                return s;
            },
            [&](Morphology s) -> Adjustment {
                s.size = int(std::lround(s.size * factor));
                return s;
            },
            [&](FrequencyFilter s) -> Adjustment {
                // A detail of a given size sits at a higher relative frequency in fewer pixels.
                s.radius /= factor;
                return s;
            },
            [&](UnsharpMask s) -> Adjustment {
                s.radius = std::max(0.1, s.radius * factor);
                return s;
            },
            [](const auto& s) -> Adjustment { return s; },
        },
        adjustment.variant());
}

void applyAdjustment(const Adjustment& adjustment, const PicturePlanes& source, PicturePlanes& target)
{
    const cv::Mat& in = source.color;
    cv::Mat& out = target.color;
    // There is no generic handler here: std::visit refuses to compile unless every alternative has
    // one, so a new alternative needs its own line.
    std::visit(Overloaded{
                   [&](const ContrastBrightness& s) { adjustContrast(in, out, s); },
                   [&](const HsvShift& s) { shiftHsv(in, out, s); },
                   [&](const HslShift& s) { shiftHsl(in, out, s); },
                   [&](const RgbOffsets& s) { offsetChannels(in, out, s); },
                   [&](const UserFilter& s) { applyUserFilter(in, out, s); },
                   [&](const Equalization& s) { equalize(in, out, s); },
                   [&](const BumpMap& s) { bumpMap(in, out, s); },
                   [&](const Lens& s) { applyLens(source, target, s); },
                   [&](const Wave& s) { applyWave(source, target, s); },
                   [&](const Morphology& s) { morph(in, out, s); },
                   [&](const Rotation& s) { rotate(source, target, s); },
                   [&](const FrequencyFilter& s) { filterFrequencies(in, out, s); },
                   [&](const GammaCorrection& s) { correctGamma(in, out, s); },
                   [&](const UnsharpMask& s) { sharpen(in, out, s); },
               },
               adjustment.variant());
}

} // namespace quill
