#pragma once

#include "compose/KernelLevel.h"

#include <array>
#include <cstddef>
#include <cstdint>

#if QUILL_HAS_AVX2_KERNELS
#include <immintrin.h>
#endif

// Hand-written AVX2 bodies for the operations built on one product of bytes (Mul, Screen,
// Overlay, HardLight) and for the alpha mix, where the compiler's own vectorisation widens every
// byte, multiplies in low halves, shifts and re-packs across lanes. Here 32 channels are unpacked
// within their 128-bit lanes into 16-bit words (low and high half of each lane), multiplied in
// the high half of the product, and packed back within the lanes, which restores their order:
//   ((x << 8) · y) >> 16  = (x · y) >> 8   for bytes x, y,
//   ((x << 8) · 2y) >> 16 = (x · y) >> 7,
// both exact. The mix d + floor((c - d) · w / 256) is the signed high half of 2(c - d) · 128w,
// also exact. Every result equals the scalar formulas of BlendChannel.h and BlendMix.h.
namespace quill::blendwords {

#if QUILL_HAS_AVX2_KERNELS

// 32 channel results as words: `low` holds channels 0-7 and 16-23, `high` 8-15 and 24-31.
struct Words {
    __m256i low;
    __m256i high;
};

QUILL_TARGET_AVX2 inline Words unpackBytes(__m256i v)
{
    const __m256i zero = _mm256_setzero_si256();
    return {_mm256_unpacklo_epi8(v, zero), _mm256_unpackhi_epi8(v, zero)};
}

// x · 256 as words, for the high-half product.
QUILL_TARGET_AVX2 inline Words unpackShifted(__m256i v)
{
    const __m256i zero = _mm256_setzero_si256();
    return {_mm256_unpacklo_epi8(zero, v), _mm256_unpackhi_epi8(zero, v)};
}

// (x · y) >> 8 per channel, x and y bytes; with y doubled (y < 128) it is (x · y) >> 7.
QUILL_TARGET_AVX2 inline Words highProduct(__m256i x, __m256i y)
{
    const Words xs = unpackShifted(x), ys = unpackBytes(y);
    return {_mm256_mulhi_epu16(xs.low, ys.low), _mm256_mulhi_epu16(xs.high, ys.high)};
}

QUILL_TARGET_AVX2 inline Words flipWords(Words w, __m256i flip)
{
    const Words f = unpackBytes(flip);
    return {_mm256_xor_si256(w.low, f.low), _mm256_xor_si256(w.high, f.high)};
}

// The drawn channel itself (Normal).
struct TakeWords {
    QUILL_TARGET_AVX2 static Words apply(__m256i a, __m256i) { return unpackBytes(a); }
};

// (a · b) >> 8
struct MulWords {
    QUILL_TARGET_AVX2 static Words apply(__m256i a, __m256i b) { return highProduct(a, b); }
};

// 255 - (((255 - a) · (255 - b)) >> 8); 255 - v is v ^ 255 for a byte.
struct ScreenWords {
    QUILL_TARGET_AVX2 static Words apply(__m256i a, __m256i b)
    {
        const __m256i ones = _mm256_set1_epi8(-1);
        return flipWords(highProduct(_mm256_xor_si256(a, ones), _mm256_xor_si256(b, ones)), ones);
    }
};

// flipProduct (BlendChannel.h): both bytes flipped when the tested one is 128 or more, the tested
// one (then below 128) doubled, the product's high half flipped back.
template <bool TestsUpper>
struct FlipProductWords {
    QUILL_TARGET_AVX2 static Words apply(__m256i a, __m256i b)
    {
        const __m256i tested = TestsUpper ? a : b;
        const __m256i flip = _mm256_cmpgt_epi8(_mm256_setzero_si256(), tested);
        const __m256i fa = _mm256_xor_si256(a, flip), fb = _mm256_xor_si256(b, flip);
        const __m256i doubled = TestsUpper ? _mm256_add_epi8(fa, fa) : _mm256_add_epi8(fb, fb);
        const __m256i other = TestsUpper ? fb : fa;
        return flipWords(highProduct(other, doubled), flip);
    }
};
using OverlayWords = FlipProductWords<false>;
using HardLightWords = FlipProductWords<true>;

QUILL_TARGET_AVX2 inline __m256i load32(const std::uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

QUILL_TARGET_AVX2 inline void store32(std::uint8_t* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

QUILL_TARGET_AVX2 inline __m256i packWords(Words w)
{
    return _mm256_packus_epi16(w.low, w.high);
}

// out = op(a, b) over 32 channels.
template <class Op>
QUILL_TARGET_AVX2 inline void blend32(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out)
{
    store32(out, packWords(Op::apply(load32(a), load32(b))));
}

// x + floor((c - x) · w / 256) per word, given 128w.
QUILL_TARGET_AVX2 inline __m256i mixWords(__m256i c, __m256i x, __m256i weight128)
{
    const __m256i difference = _mm256_sub_epi16(c, x);
    return _mm256_add_epi16(x, _mm256_mulhi_epi16(_mm256_add_epi16(difference, difference), weight128));
}

// d + floor((op(a, d) - d) · w / 256) over 32 channels; weights are 128w as words in the order of
// Words.
template <class Op>
QUILL_TARGET_AVX2 inline void mix32(const std::uint8_t* a, std::uint8_t* d, Words weights)
{
    const __m256i dv = load32(d);
    const Words r = Op::apply(load32(a), dv);
    const Words under = unpackBytes(dv);
    store32(d, packWords({mixWords(r.low, under.low, weights.low), mixWords(r.high, under.high, weights.high)}));
}

// The byte shuffle that spreads a block's alphas over the words of one 32-channel vector: vector
// `v` (channels 32v..32v+31) of a 32-pixel block reads the 16 alphas from pixel 8v on, broadcast
// to both lanes; each word gets its pixel's alpha in its low byte and 0 in its high byte.
constexpr std::array<std::int8_t, 32> weightShuffle(int v, bool high)
{
    std::array<std::int8_t, 32> shuffle{};
    for (int lane = 0; lane < 2; ++lane)
        for (int word = 0; word < 8; ++word) {
            const int channel = 32 * v + 16 * lane + (high ? 8 : 0) + word;
            const int at = 16 * lane + 2 * word;
            shuffle[static_cast<std::size_t>(at)] = static_cast<std::int8_t>(channel / 3 - 8 * v);
            shuffle[static_cast<std::size_t>(at + 1)] = static_cast<std::int8_t>(-128);
        }
    return shuffle;
}

inline constexpr std::array<std::array<std::int8_t, 32>, 6> weightShuffles{
    weightShuffle(0, false), weightShuffle(0, true),  weightShuffle(1, false),
    weightShuffle(1, true),  weightShuffle(2, false), weightShuffle(2, true)};

QUILL_TARGET_AVX2 inline __m256i spreadWeights(__m256i source, int which)
{
    const __m256i shuffle =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weightShuffles[static_cast<std::size_t>(which)].data()));
    return _mm256_slli_epi16(_mm256_shuffle_epi8(source, shuffle), 7);
}

// The weights (128 · alpha) of vector v of the 32-pixel block whose alphas start at `alpha`.
QUILL_TARGET_AVX2 inline Words blockWeights(const std::uint8_t* alpha, int v)
{
    const __m256i source =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + 8 * v)));
    return {spreadWeights(source, 2 * v), spreadWeights(source, 2 * v + 1)};
}

constexpr int blockPixels = 32;

// Mixes the whole 32-pixel blocks of a run by their alphas, skipping blocks whose alphas are all
// 0; returns the pixels done (the rest of the run is left to the caller).
template <class Op>
QUILL_TARGET_AVX2 inline int mixBlocksByAlpha(const std::uint8_t* a, const std::uint8_t* alpha, std::uint8_t* d,
                                              int count)
{
    int i = 0;
    for (; i + blockPixels <= count; i += blockPixels) {
        const __m256i alphas = load32(alpha + i);
        if (_mm256_testz_si256(alphas, alphas))
            continue;
        const std::size_t at = 3 * static_cast<std::size_t>(i);
        for (int v = 0; v < 3; ++v)
            mix32<Op>(a + at + 32 * v, d + at + 32 * v, blockWeights(alpha + i, v));
    }
    return i;
}

// Mixes the whole 32-channel vectors of n channels by one weight w (0..255); returns the channels
// done.
template <class Op>
QUILL_TARGET_AVX2 inline std::size_t mixByConstant(const std::uint8_t* a, std::uint8_t* d, std::size_t n, int w)
{
    const __m256i weight = _mm256_set1_epi16(static_cast<short>(w << 7));
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
        mix32<Op>(a + i, d + i, {weight, weight});
    return i;
}

// --- AVX-512: the same over 64 channels, four 128-bit lanes -------------------------------------

struct Words512 {
    __m512i low;
    __m512i high;
};

QUILL_TARGET_AVX512 inline Words512 unpackBytes(__m512i v)
{
    const __m512i zero = _mm512_setzero_si512();
    return {_mm512_unpacklo_epi8(v, zero), _mm512_unpackhi_epi8(v, zero)};
}

QUILL_TARGET_AVX512 inline Words512 unpackShifted(__m512i v)
{
    const __m512i zero = _mm512_setzero_si512();
    return {_mm512_unpacklo_epi8(zero, v), _mm512_unpackhi_epi8(zero, v)};
}

QUILL_TARGET_AVX512 inline Words512 highProduct(__m512i x, __m512i y)
{
    const Words512 xs = unpackShifted(x), ys = unpackBytes(y);
    return {_mm512_mulhi_epu16(xs.low, ys.low), _mm512_mulhi_epu16(xs.high, ys.high)};
}

QUILL_TARGET_AVX512 inline Words512 flipWords(Words512 w, __m512i flip)
{
    const Words512 f = unpackBytes(flip);
    return {_mm512_xor_si512(w.low, f.low), _mm512_xor_si512(w.high, f.high)};
}

QUILL_TARGET_AVX512 inline Words512 takeWords(__m512i a, __m512i)
{
    return unpackBytes(a);
}

QUILL_TARGET_AVX512 inline Words512 mulWords(__m512i a, __m512i b)
{
    return highProduct(a, b);
}

QUILL_TARGET_AVX512 inline Words512 screenWords(__m512i a, __m512i b)
{
    const __m512i ones = _mm512_set1_epi8(-1);
    return flipWords(highProduct(_mm512_xor_si512(a, ones), _mm512_xor_si512(b, ones)), ones);
}

template <bool TestsUpper>
QUILL_TARGET_AVX512 inline Words512 flipProductWords(__m512i a, __m512i b)
{
    const __m512i flip = _mm512_movm_epi8(_mm512_movepi8_mask(TestsUpper ? a : b));
    const __m512i fa = _mm512_xor_si512(a, flip), fb = _mm512_xor_si512(b, flip);
    const __m512i doubled = TestsUpper ? _mm512_add_epi8(fa, fa) : _mm512_add_epi8(fb, fb);
    return flipWords(highProduct(TestsUpper ? fb : fa, doubled), flip);
}

// The operations' 64-channel forms, by the type that names them.
QUILL_TARGET_AVX512 inline Words512 apply512(TakeWords, __m512i a, __m512i b) { return takeWords(a, b); }
QUILL_TARGET_AVX512 inline Words512 apply512(MulWords, __m512i a, __m512i b) { return mulWords(a, b); }
QUILL_TARGET_AVX512 inline Words512 apply512(ScreenWords, __m512i a, __m512i b) { return screenWords(a, b); }
QUILL_TARGET_AVX512 inline Words512 apply512(OverlayWords, __m512i a, __m512i b)
{
    return flipProductWords<false>(a, b);
}
QUILL_TARGET_AVX512 inline Words512 apply512(HardLightWords, __m512i a, __m512i b)
{
    return flipProductWords<true>(a, b);
}

QUILL_TARGET_AVX512 inline __m512i load64(const std::uint8_t* p)
{
    return _mm512_loadu_si512(p);
}

QUILL_TARGET_AVX512 inline void store64(std::uint8_t* p, __m512i v)
{
    _mm512_storeu_si512(p, v);
}

template <class Op>
QUILL_TARGET_AVX512 inline void blend64(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out)
{
    const Words512 r = apply512(Op{}, load64(a), load64(b));
    store64(out, _mm512_packus_epi16(r.low, r.high));
}

QUILL_TARGET_AVX512 inline __m512i mixWords(__m512i c, __m512i x, __m512i weight128)
{
    const __m512i difference = _mm512_sub_epi16(c, x);
    return _mm512_add_epi16(x, _mm512_mulhi_epi16(_mm512_add_epi16(difference, difference), weight128));
}

template <class Op>
QUILL_TARGET_AVX512 inline void mix64(const std::uint8_t* a, std::uint8_t* d, Words512 weights)
{
    const __m512i dv = load64(d);
    const Words512 r = apply512(Op{}, load64(a), dv);
    const Words512 under = unpackBytes(dv);
    store64(d, _mm512_packus_epi16(mixWords(r.low, under.low, weights.low),
                                   mixWords(r.high, under.high, weights.high)));
}

// The byte permutation that spreads the 64 alphas of a 64-pixel block over the words of its
// vector v (channels 64v..64v+63): each even byte names its pixel; odd bytes are zeroed by mask.
constexpr std::array<std::int8_t, 64> weightPermutation(int v, bool high)
{
    std::array<std::int8_t, 64> permutation{};
    for (int lane = 0; lane < 4; ++lane)
        for (int word = 0; word < 8; ++word) {
            const int channel = 64 * v + 16 * lane + (high ? 8 : 0) + word;
            permutation[static_cast<std::size_t>(16 * lane + 2 * word)] = static_cast<std::int8_t>(channel / 3);
        }
    return permutation;
}

inline constexpr std::array<std::array<std::int8_t, 64>, 6> weightPermutations{
    weightPermutation(0, false), weightPermutation(0, true),  weightPermutation(1, false),
    weightPermutation(1, true),  weightPermutation(2, false), weightPermutation(2, true)};

QUILL_TARGET_AVX512 inline __m512i permuteWeights(__m512i alphas, int which)
{
    const __m512i permutation = _mm512_loadu_si512(weightPermutations[static_cast<std::size_t>(which)].data());
    return _mm512_slli_epi16(_mm512_maskz_permutexvar_epi8(0x5555555555555555ULL, permutation, alphas), 7);
}

constexpr int wideBlockPixels = 64;

// mixBlocksByAlpha over 64-pixel blocks.
template <class Op>
QUILL_TARGET_AVX512 inline int mixWideBlocksByAlpha(const std::uint8_t* a, const std::uint8_t* alpha, std::uint8_t* d,
                                                    int count)
{
    int i = 0;
    for (; i + wideBlockPixels <= count; i += wideBlockPixels) {
        const __m512i alphas = load64(alpha + i);
        if (_mm512_test_epi8_mask(alphas, alphas) == 0)
            continue;
        const std::size_t at = 3 * static_cast<std::size_t>(i);
        for (int v = 0; v < 3; ++v)
            mix64<Op>(a + at + 64 * v, d + at + 64 * v,
                      {permuteWeights(alphas, 2 * v), permuteWeights(alphas, 2 * v + 1)});
    }
    return i;
}

// mixByConstant over 64-channel vectors.
template <class Op>
QUILL_TARGET_AVX512 inline std::size_t mixWideByConstant(const std::uint8_t* a, std::uint8_t* d, std::size_t n, int w)
{
    const __m512i weight = _mm512_set1_epi16(static_cast<short>(w << 7));
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64)
        mix64<Op>(a + i, d + i, {weight, weight});
    return i;
}

#else

// Without AVX2 kernels the operations keep their names for the kernels that refer to them.
struct TakeWords {};
struct MulWords {};
struct ScreenWords {};
struct OverlayWords {};
struct HardLightWords {};

#endif

} // namespace quill::blendwords
