/*
 * Mixes rows of source pixels over destination pixels with Normal's mixed row blend, under one
 * alpha for the whole run or one per pixel, and builds capped alpha rows from an alpha plane.
 */
#include "compose/RenderMix.h"

#include "compose/BlendRow.h"

#include <algorithm>
#include <cstddef>

namespace quill::render {

namespace {

using Byte = std::uint8_t;

// The plain mix is the mixed row form of Normal (BlendMix.h), for the processor's best level.
BlendRowMixFn plainMix()
{
    static const BlendRowMixFn mix = blendRowMixFunction(BlendOp::Normal);
    return mix;
}

} // namespace

void mixConstant(const Rgb* c, Rgb* d, int count, int alpha) noexcept
{
    plainMix()(c, nullptr, alpha, d, count);
}

void mixPerPixel(const Rgb* c, const std::uint8_t* alpha, Rgb* d, int count) noexcept
{
    plainMix()(c, alpha, 0, d, count);
}

void gatherAlpha(const std::uint8_t* planeRow, const std::int32_t* columns, int first, int count, int limit,
                 std::uint8_t* out) noexcept
{
    // Example: limit 128 turns a plane value of 200 into 128; limits over 255 cap nothing, and
    // negative ones give 0.
    const Byte cap = static_cast<Byte>(std::clamp(limit, 0, 255));
    // With a column table its entries index planeRow directly and first is unused; without one,
    // count values are read from column first on.
    if (columns) {
        for (int i = 0; i < count; ++i)
            out[i] = std::min(cap, planeRow[columns[i]]);
    } else {
        const Byte* run = planeRow + first;
        for (int i = 0; i < count; ++i)
            out[i] = std::min(cap, run[i]);
    }
}

} // namespace quill::render
