/*
 * Shrinks a supersampled work buffer onto a target picture and lays it over what is already there.
 * For each target pixel in the region divided by the scale, reduceBlock turns its scale x scale
 * block of work pixels into one ink: the mean alpha, and the colour weighted by alpha. layOver
 * then composites that ink over the target pixel with straight alpha and writes both colour and
 * alpha back. Blocks with no coverage leave the target untouched.
 */
#include "vector/CoverageCompose.h"

#include "pixels/Bitmap.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

namespace quill {

namespace {

struct Ink {
    std::array<unsigned, 3> colour{};
    unsigned alpha = 0;
};

// One block of scale x scale work pixels, reduced.
Ink reduceBlock(const Bitmap& work, const Bitmap& workAlpha, int x, int y, int scale)
{
    unsigned coverage = 0;
    std::array<unsigned, 3> weighted{};
    for (int dy = 0; dy < scale; ++dy) {
        const std::uint8_t* colour = work.getScanLine(y * scale + dy);
        const std::uint8_t* alpha = workAlpha.getScanLine(y * scale + dy);
        for (int dx = 0; dx < scale; ++dx) {
            const int wx = x * scale + dx;
            const unsigned a = alpha[wx];
            coverage += a;
            for (int c = 0; c < 3; ++c)
                weighted[std::size_t(c)] += colour[3 * wx + c] * a;
        }
    }
    Ink ink;
    if (coverage == 0)
        return ink;
    const auto blocks = unsigned(scale * scale);
    // This is a rounded mean. With scale 2 and alphas 255, 255, 0, 0, coverage is 510, and (510 +
    // 2) / 4 gives 128.
    ink.alpha = (coverage + blocks / 2) / blocks;
    for (std::size_t c = 0; c < 3; ++c)
        ink.colour[c] = (weighted[c] + coverage / 2) / coverage;
    return ink;
}

// Straight-alpha "over": the ink over the pixel (colour, alpha), both written back.
void layOver(const Ink& ink, std::uint8_t* colour, std::uint8_t& alpha)
{
    // Over a fully transparent pixel, below is 0 and total is ink.alpha x 255. The colour then
    // comes out as the ink's exactly, and the alpha as (ink.alpha x 255 + 127) / 255, which is
    // ink.alpha.
    const unsigned below = alpha * (255 - ink.alpha); // the part of the pixel that still shows, x 255
    const unsigned total = ink.alpha * 255 + below;   // the result's alpha, x 255
    for (std::size_t c = 0; c < 3; ++c)
        colour[c] = std::uint8_t((ink.colour[c] * ink.alpha * 255 + colour[c] * below + total / 2) / total);
    alpha = std::uint8_t((total + 127) / 255);
}

} // namespace

void composeCoverage(const Bitmap& work, const PixelRegion& region, int scale, Bitmap& target)
{
    const Bitmap* workAlpha = work.getAlphaChannelIfAny();
    if (!workAlpha || target.getPixelFormat() != PixelFormat::Rgb24 || work.getPixelFormat() != PixelFormat::Rgb24)
        throw std::logic_error("Coverage is composed from and onto 24-bit pictures, the work buffer with alpha");
    Bitmap& targetAlpha = target.getAlphaChannel();
    // The region is divided by the scale with truncation and clamped to the target. A region whose
    // x2 reaches past the last whole block cannot index beyond the target's rows or columns.
    const int lastRow = std::min(region.y2 / scale, target.getHeight() - 1);
    const int lastColumn = std::min(region.x2 / scale, target.getWidth() - 1);
    for (int y = region.y1 / scale; y <= lastRow; ++y) {
        std::uint8_t* colour = target.getScanLine(y);
        std::uint8_t* alpha = targetAlpha.getScanLine(y);
        for (int x = region.x1 / scale; x <= lastColumn; ++x) {
            const Ink ink = reduceBlock(work, *workAlpha, x, y, scale);
            if (ink.alpha != 0)
                layOver(ink, colour + 3 * x, alpha[x]);
        }
    }
    targetAlpha.setFull(false);
}

} // namespace quill
