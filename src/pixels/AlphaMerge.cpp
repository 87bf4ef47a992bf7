#include "pixels/AlphaMerge.h"

#include "pixels/CpuDispatch.h"

namespace quill {

// bg + floor((c - bg) * a / 256) equals floor((bg * (256 - a) + c * a) / 256): the numerator is
// a weighted sum within 0..255 * 256, so it fits 16 bits and the shift is the floor. The 16-bit
// form lets the compiler vectorise with 16-bit lanes. The AVX2 variant matters here: the baseline
// 16-byte vectors lack the byte shuffles this three-channel loop needs.
QUILL_AVX2_CLONE
void mergeAlphaRow(std::uint8_t* __restrict bgrRow, const std::uint8_t* __restrict alphaRow, int width,
                   Rgb background)
{
    const int bgB = background.b, bgG = background.g, bgR = background.r;
    for (int x = 0; x < width; ++x) {
        const int a = alphaRow[x];
        const int inverse = 256 - a;
        std::uint8_t* p = bgrRow + 3 * x;
        p[0] = std::uint8_t((std::uint16_t(bgB * inverse) + std::uint16_t(p[0] * a)) >> 8);
        p[1] = std::uint8_t((std::uint16_t(bgG * inverse) + std::uint16_t(p[1] * a)) >> 8);
        p[2] = std::uint8_t((std::uint16_t(bgR * inverse) + std::uint16_t(p[2] * a)) >> 8);
    }
}

} // namespace quill
