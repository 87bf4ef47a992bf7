#include "compose/RenderMix.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quill::render {

namespace {

using Byte = std::uint8_t;
using Word = std::uint16_t;

const Byte* bytesOf(const Rgb* p) { return reinterpret_cast<const Byte*>(p); }
Byte* bytesOf(Rgb* p) { return reinterpret_cast<Byte*>(p); }

// (d · (256 - a) + c · a) >> 8; the sum is at most 255 · 256, so it fits 16 bits and the compiler
// can keep whole vectors of channels in 16-bit lanes.
inline Byte mixChannel(Byte c, Byte d, Word a)
{
    return static_cast<Byte>(static_cast<Word>(static_cast<Word>(d * static_cast<Word>(256 - a)) +
                                               static_cast<Word>(c * a)) >>
                             8);
}

void mixPixels(const Byte* c, const Byte* alpha, Byte* d, int count)
{
    for (int i = 0; i < count; ++i) {
        const Word a = alpha[i];
        d[3 * i] = mixChannel(c[3 * i], d[3 * i], a);
        d[3 * i + 1] = mixChannel(c[3 * i + 1], d[3 * i + 1], a);
        d[3 * i + 2] = mixChannel(c[3 * i + 2], d[3 * i + 2], a);
    }
}

#if defined(__SSE2__)
// Every pixel's alpha must meet its three channels. SSE2 has no byte shuffle, so the alphas are
// tripled in 16-bit lanes with word shuffles: the 8 alphas a0..a7 of `a` become the lanes of the
// 24 channels they cover,
// [a0 a0 a0 a1 a1 a1 a2 a2] [a2 a3 a3 a3 a4 a4 a4 a5] [a5 a5 a6 a6 a6 a7 a7 a7].
// _MM_SHUFFLE lists the source lanes from the highest target lane down; the dwords of `a` are
// D0 = (a0, a1), D1 = (a2, a3), D2 = (a4, a5), D3 = (a6, a7).
inline void tripleAlphas(__m128i a, __m128i* out)
{
    const __m128i d0001 = _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 0, 0));
    out[0] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(d0001, _MM_SHUFFLE(1, 0, 0, 0)), _MM_SHUFFLE(2, 2, 1, 1));
    const __m128i d1122 = _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 2, 1, 1));
    out[1] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(d1122, _MM_SHUFFLE(1, 1, 1, 0)), _MM_SHUFFLE(1, 0, 0, 0));
    const __m128i d2333 = _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 3, 3, 2));
    out[2] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(d2333, _MM_SHUFFLE(2, 2, 1, 1)), _MM_SHUFFLE(1, 1, 1, 0));
}

// mixChannel on eight 16-bit lanes, with the alphas given as a · 128: the signed high product of
// 2 (c - d) and 128 a is floor(256 (c - d) a / 65536) = floor((c - d) a / 256), one multiply where
// (d (256 - a) + c a) >> 8 takes two. Both factors fit 16 bits: |2 (c - d)| <= 510, 128 a <= 32640.
inline __m128i mixLanes(__m128i c, __m128i d, __m128i alpha128)
{
    const __m128i twiceDifference = _mm_slli_epi16(_mm_sub_epi16(c, d), 1);
    return _mm_add_epi16(d, _mm_mulhi_epi16(twiceDifference, alpha128));
}

// Mixes whole blocks of 16 pixels and returns how many pixels it did.
int mixBlocks(const Byte* c, const Byte* alpha, Byte* d, int count)
{
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero)) == 0xFFFF)
            continue; // wholly transparent: the destination stays
        __m128i lanes[6];
        tripleAlphas(_mm_slli_epi16(_mm_unpacklo_epi8(a, zero), 7), lanes);
        tripleAlphas(_mm_slli_epi16(_mm_unpackhi_epi8(a, zero), 7), lanes + 3);
        const Byte* pc = c + 3 * static_cast<std::ptrdiff_t>(i);
        Byte* pd = d + 3 * static_cast<std::ptrdiff_t>(i);
        for (int j = 0; j < 3; ++j) {
            const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pc + 16 * j));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pd + 16 * j));
            const __m128i low = mixLanes(_mm_unpacklo_epi8(cv, zero), _mm_unpacklo_epi8(dv, zero), lanes[2 * j]);
            const __m128i high =
                mixLanes(_mm_unpackhi_epi8(cv, zero), _mm_unpackhi_epi8(dv, zero), lanes[2 * j + 1]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pd + 16 * j), _mm_packus_epi16(low, high));
        }
    }
    return i;
}
#else
int mixBlocks(const Byte*, const Byte*, Byte*, int) { return 0; }
#endif

} // namespace

void mixConstant(const Rgb* c, Rgb* d, int count, int alpha) noexcept
{
    if (count <= 0 || alpha <= 0)
        return;
    const Byte* pc = bytesOf(c);
    Byte* pd = bytesOf(d);
    const Word a = static_cast<Word>(std::min(alpha, 255));
    const std::size_t n = static_cast<std::size_t>(count) * 3;
    for (std::size_t i = 0; i < n; ++i)
        pd[i] = mixChannel(pc[i], pd[i], a);
}

void mixPerPixel(const Rgb* c, const std::uint8_t* alpha, Rgb* d, int count) noexcept
{
    if (count <= 0)
        return;
    const int done = mixBlocks(bytesOf(c), alpha, bytesOf(d), count);
    mixPixels(bytesOf(c + done), alpha + done, bytesOf(d + done), count - done);
}

void gatherAlpha(const std::uint8_t* planeRow, const std::int32_t* columns, int first, int count, int limit,
                 std::uint8_t* out) noexcept
{
    const Byte cap = static_cast<Byte>(std::clamp(limit, 0, 255));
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
