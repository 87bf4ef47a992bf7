#include "layers/AlphaMerge.h"

// On x86-64 Linux the loop is also compiled for AVX2 and picked at load time; the baseline
// build only has 16-byte vectors without the byte shuffles this three-channel loop needs.
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define QUILL_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define QUILL_AVX2_CLONE
#endif

namespace quill {

// bg + floor((c - bg) * a / 256) equals floor((bg * (256 - a) + c * a) / 256): the numerator is
// a weighted sum within 0..255 * 256, so it fits 16 bits and the shift is the floor. The 16-bit
// form lets the compiler vectorise with 16-bit lanes.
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
