#pragma once

#include "compose/KernelLevel.h"
#include "pixels/PixelTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if QUILL_HAS_AVX2_KERNELS
#include <immintrin.h>
#endif

// The bodies of the row kernels that blend and mix in one pass: each destination channel d
// becomes d + floor((op(c, d) - d) · w / 256), w the pixel's alpha (0..255) or one constant for
// the run. Kernels (BlendOps.cpp) wrap these bodies once per instruction set; everything here is
// inlined into them, so the compiler vectorises each body for the set of its caller.
namespace quill::blendmix {

using Byte = std::uint8_t;
using Word = std::uint16_t;

// (d · (256 - w) + c · w) >> 8, which equals d + floor((c - d) · w / 256); the sum is at most
// 255 · 256, so the compiler keeps whole vectors of channels in 16-bit lanes.
QUILL_KERNEL_BODY Byte mixChannel(Byte c, Byte d, Word w)
{
    return static_cast<Byte>(
        static_cast<Word>(static_cast<Word>(d * static_cast<Word>(256 - w)) + static_cast<Word>(c * w)) >> 8);
}

// Pixels per block of an alpha-mixed run. A block whose alphas are all 0 leaves the destination
// as it is and is skipped without a write (cut-out layers are mostly such blocks).
constexpr int blockPixels = 32;
constexpr int blockChannels = 3 * blockPixels;

QUILL_KERNEL_BODY bool allZero(const Byte* alpha)
{
    std::uint64_t w[blockPixels / 8];
    std::memcpy(w, alpha, sizeof w);
    std::uint64_t any = 0;
    for (std::uint64_t v : w)
        any |= v;
    return any == 0;
}

#if QUILL_HAS_AVX2_KERNELS
// The 32 alphas at `alpha` each written three times (one per channel) into 96 bytes, as three
// whole 32-byte stores (the mix loop reads them back at once; stores in smaller pieces would keep
// those reads waiting). A byte shuffle works within 128-bit halves, so each store is shuffled from
// the halves of the alphas it covers. Not forced inline: the bodies that call it are baseline code
// until they are inlined into an AVX2 kernel, where the compiler inlines this in turn.
QUILL_TARGET_AVX2 inline void tripleBlockAvx2(const Byte* alpha, Byte* out)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + 16));
    // Channels 0..31: pixels 0..10, all from the low 16 alphas.
    const __m256i first = _mm256_shuffle_epi8(_mm256_set_m128i(low, low),
                                              _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, //
                                                               5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10));
    // Channels 32..63: pixels 10..15 from the low alphas, 16..21 from the high ones.
    const __m256i second = _mm256_shuffle_epi8(_mm256_set_m128i(high, low),
                                               _mm256_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15, //
                                                                0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5));
    // Channels 64..95: pixels 21..31, all from the high alphas.
    const __m256i third = _mm256_shuffle_epi8(_mm256_set_m128i(high, high),
                                              _mm256_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, //
                                                               10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), second);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), third);
}
#endif

// The block's alphas, one per channel.
template <KernelLevel L>
QUILL_KERNEL_BODY void tripleBlock(const Byte* alpha, Byte* out)
{
#if QUILL_HAS_AVX2_KERNELS
    if constexpr (L != KernelLevel::Baseline) {
        tripleBlockAvx2(alpha, out);
        return;
    }
#endif
    for (int i = 0; i < blockPixels; ++i)
        out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = alpha[i];
}

// d[i] = mix(c[i], d[i], w) over n channels.
QUILL_KERNEL_BODY void mixFlat(const Byte* c, Byte* d, std::size_t n, Word w)
{
    for (std::size_t i = 0; i < n; ++i)
        d[i] = mixChannel(c[i], d[i], w);
}

// One block of channels mixed by their own weights; n is blockChannels except in a run's tail.
QUILL_KERNEL_BODY void mixWeighted(const Byte* c, Byte* d, const Byte* weights, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        d[i] = mixChannel(c[i], d[i], weights[i]);
}

// Runs `mixBlock(start, channels, weights)` for every block of a run that has an alpha above 0,
// with the block's weights (its alphas tripled); the last block may be short.
template <KernelLevel L, class MixBlock>
QUILL_KERNEL_BODY void forEachVisibleBlock(const Byte* alpha, int count, MixBlock mixBlock)
{
    alignas(32) Byte weights[blockChannels];
    int i = 0;
    for (; i + blockPixels <= count; i += blockPixels) {
        if (allZero(alpha + i))
            continue;
        tripleBlock<L>(alpha + i, weights);
        mixBlock(3 * static_cast<std::size_t>(i), std::size_t(blockChannels), weights);
    }
    if (i < count) {
        const int rest = count - i;
        for (int j = 0; j < rest; ++j)
            weights[3 * j] = weights[3 * j + 1] = weights[3 * j + 2] = alpha[i + j];
        mixBlock(3 * static_cast<std::size_t>(i), 3 * static_cast<std::size_t>(rest), weights);
    }
}

} // namespace quill::blendmix
