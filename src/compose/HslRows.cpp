#include "compose/HslRows.h"

#include "compose/BlendMix.h"
#include "compose/Hsl.h"
#include "compose/KernelLevel.h"

#include <algorithm>
#include <cstdint>

namespace quill {

namespace {

// Pixels per run: the lane arrays of a run stay in the first-level cache.
constexpr int runLength = 64;

struct Channels {
    alignas(64) double r[runLength];
    alignas(64) double g[runLength];
    alignas(64) double b[runLength];
};

// The resulting bytes, still as (whole) doubles: the loop that computes them then works on
// doubles alone, without converting its choices between lanes of two widths.
struct Bytes {
    alignas(64) double r[runLength];
    alignas(64) double g[runLength];
    alignas(64) double b[runLength];
};

// Which HSL components each side of a mix contributes: (hue, saturation, lightness).
struct Sources {
    bool hueFromA, saturationFromA, lightnessFromA;
};

constexpr Sources sourcesOf(HslMix mix)
{
    switch (mix) {
    case HslMix::Hue:
        return {true, false, false};
    case HslMix::Saturation:
        return {false, true, false};
    case HslMix::Color:
        return {true, true, false};
    case HslMix::Luminosity:
        break;
    }
    return {true, false, true};
}

// v / 255.0 as three arrays, read from the table rather than divided again.
QUILL_KERNEL_BODY void unpackPixels(const Rgb* pixels, int from, int n, Channels& c)
{
    for (int i = from; i < n; ++i) {
        c.r[i] = byteFractions[pixels[i].r];
        c.g[i] = byteFractions[pixels[i].g];
        c.b[i] = byteFractions[pixels[i].b];
    }
}

// v / 255.0 without the table: v / 255 = 0.vvvv... in base 256, so with R = v · 0x01010101 (v in
// each of four bytes), v / 255 = (R · 2^32 + R) · 2^-64 plus less than 2^-64. R · 2^-32 + R · 2^-64 is
// one rounding of that exact sum, and the part cut off cannot move it across a rounding point,
// which the check below confirms for every byte.
constexpr double fractionOfRepeated(double repeated)
{
    return repeated * 0x1p-32 + repeated * 0x1p-64;
}

static_assert(
    [] {
        for (std::uint32_t v = 0; v < 256; ++v)
            if (fractionOfRepeated(v * 0x01010101u) != byteFractions[v])
                return false;
        return true;
    }(),
    "the repeated-byte fraction is v / 255.0 for every byte");

#if QUILL_HAS_AVX2_KERNELS
// Four channels as fractions: `at` picks each channel's byte of v four times (R above); R goes into
// a double by the bits of 2^52 + R.
QUILL_TARGET_AVX2 inline __m256d fractionsAt(__m128i v, __m128i at)
{
    const __m256i repeated = _mm256_cvtepu32_epi64(_mm_shuffle_epi8(v, at));
    const __m256d twoTo52 = _mm256_set1_pd(0x1p52);
    const __m256d r = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(repeated, _mm256_castpd_si256(twoTo52))),
                                    twoTo52);
    return _mm256_add_pd(_mm256_mul_pd(r, _mm256_set1_pd(0x1p-32)), _mm256_mul_pd(r, _mm256_set1_pd(0x1p-64)));
}

// unpackPixels four pixels (twelve bytes) a step; a step reads 16 bytes, so the last pixels of the
// run are left to the plain loop.
QUILL_TARGET_AVX2 inline void unpackAvx2(const Rgb* pixels, int n, Channels& c)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels);
    const __m128i blue = _mm_setr_epi8(0, 0, 0, 0, 3, 3, 3, 3, 6, 6, 6, 6, 9, 9, 9, 9);
    const __m128i green = _mm_setr_epi8(1, 1, 1, 1, 4, 4, 4, 4, 7, 7, 7, 7, 10, 10, 10, 10);
    const __m128i red = _mm_setr_epi8(2, 2, 2, 2, 5, 5, 5, 5, 8, 8, 8, 8, 11, 11, 11, 11);
    int i = 0;
    for (; i + 6 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 3 * i));
        _mm256_store_pd(c.b + i, fractionsAt(v, blue));
        _mm256_store_pd(c.g + i, fractionsAt(v, green));
        _mm256_store_pd(c.r + i, fractionsAt(v, red));
    }
    unpackPixels(pixels, i, n, c);
}
#endif

template <KernelLevel L>
QUILL_KERNEL_BODY void unpack(const Rgb* pixels, int n, Channels& c)
{
#if QUILL_HAS_AVX2_KERNELS
    if constexpr (L == KernelLevel::Avx2) {
        unpackAvx2(pixels, n, c);
        return;
    }
#endif
    unpackPixels(pixels, 0, n, c);
}

struct LaneHsl {
    double h = 0.0, s = 0.0, l = 0.0;
};

// rgbToHsl on one lane, computing only what is asked for (lightness always).
template <bool WantHue, bool WantSaturation>
QUILL_KERNEL_BODY LaneHsl hslLane(double r, double g, double bl)
{
    LaneHsl out;
    const double mx = std::max(r, std::max(g, bl));
    const double mn = std::min(r, std::min(g, bl));
    const double l = (mx + mn) / 2.0;
    out.l = l;
    const bool grey = mx == mn;
    const double d = mx - mn;
    if constexpr (WantSaturation) {
        const double below = mx + mn;
        const double above = 2.0 - mx - mn;
        double divisor = l < 0.5 ? below : above;
        divisor = grey ? 1.0 : divisor;
        out.s = grey ? 0.0 : d / divisor;
    }
    if constexpr (WantHue) {
        // Red is tested first, then green, so ties between maxima pick the earlier channel. The
        // choices are made one after another from the last case back, one blend each.
        const bool redMax = r == mx;
        const bool greenMax = g == mx;
        double numerator = r - g;
        numerator = greenMax ? bl - r : numerator;
        numerator = redMax ? g - bl : numerator;
        const double q = numerator / (grey ? 1.0 : d);
        double h = q + 4.0;
        h = greenMax ? q + 2.0 : h;
        h = redMax ? q : h;
        h = h / 6.0;
        h = h < 0.0 ? h + 1.0 : h;
        out.h = grey ? 0.0 : h;
    }
    return out;
}

QUILL_KERNEL_BODY double wrapLaneHue(double h)
{
    const double wrapped = h > 1.0 ? h - 1.0 : h;
    return h < 0.0 ? h + 1.0 : wrapped;
}

QUILL_KERNEL_BODY double laneChannel(double m1, double m2, double h)
{
    h = wrapLaneHue(h);
    const double rising = m1 + (m2 - m1) * h * 6.0;
    const double falling = m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6.0;
    double v = 3.0 * h < 2.0 ? falling : m1;
    v = 2.0 * h < 1.0 ? m2 : v;
    return 6.0 * h < 1.0 ? rising : v;
}

// std::clamp(v, low, high) for every v, NaN included, written as a maximum and a minimum, which
// are one instruction each on vector lanes.
QUILL_KERNEL_BODY double clampLane(double v, double low, double high)
{
    return std::min(std::max(v, low), high);
}

QUILL_KERNEL_BODY double toByteValue(double v)
{
    constexpr double noFraction = 0x1p52;
    return (clampLane(v * 255.0, 0.0, 255.0) + noFraction) - noFraction;
}

// hslToRgb on every lane, both sides converted and mixed in one loop; the bytes are whole numbers
// 0..255 by then, so the conversion in pack is exact.
template <HslMix Mix>
QUILL_KERNEL_BODY void mixLanes(const Channels& a, const Channels& b, int n, Bytes& out)
{
    constexpr Sources from = sourcesOf(Mix);
    for (int i = 0; i < n; ++i) {
        const LaneHsl fromA = hslLane<from.hueFromA, from.saturationFromA>(a.r[i], a.g[i], a.b[i]);
        const LaneHsl fromB = hslLane<!from.hueFromA, !from.saturationFromA>(b.r[i], b.g[i], b.b[i]);
        const double h = wrapLaneHue(from.hueFromA ? fromA.h : fromB.h);
        const double s = clampLane(from.saturationFromA ? fromA.s : fromB.s, 0.0, 1.0);
        const double l = clampLane(from.lightnessFromA ? fromA.l : fromB.l, 0.0, 1.0);
        // The formula's grey case (s = 0) needs no choice here: then m2 = l exactly (l · 1, or
        // l + 0 − 0), m1 = 2l − l = l exactly, and every channel's ramp is l + 0, the grey level.
        const double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
        const double m1 = 2.0 * l - m2;
        out.r[i] = toByteValue(laneChannel(m1, m2, h + 1.0 / 3.0));
        out.g[i] = toByteValue(laneChannel(m1, m2, h));
        out.b[i] = toByteValue(laneChannel(m1, m2, h - 1.0 / 3.0));
    }
}

QUILL_KERNEL_BODY std::uint8_t byteOf(double wholeValue)
{
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(wholeValue));
}

QUILL_KERNEL_BODY void pack(const Bytes& c, int n, Rgb* pixels)
{
    for (int i = 0; i < n; ++i)
        pixels[i] = Rgb{byteOf(c.b[i]), byteOf(c.g[i]), byteOf(c.r[i])};
}

template <HslMix Mix, KernelLevel L>
QUILL_KERNEL_BODY void blendRun(const Rgb* a, const Rgb* b, Rgb* out, int n)
{
    Channels channelsA, channelsB;
    unpack<L>(a, n, channelsA);
    unpack<L>(b, n, channelsB);
    Bytes bytes;
    mixLanes<Mix>(channelsA, channelsB, n, bytes);
    pack(bytes, n, out);
}

// Whole runs have a fixed length, so that their loops are compiled without remainders.
template <HslMix Mix, KernelLevel L>
QUILL_KERNEL_BODY void blendAnyRun(const Rgb* a, const Rgb* b, Rgb* out, int n)
{
    if (n == runLength)
        blendRun<Mix, L>(a, b, out, runLength);
    else
        blendRun<Mix, L>(a, b, out, n);
}

template <HslMix Mix, KernelLevel L>
QUILL_KERNEL_BODY void blendRows(const Rgb* a, const Rgb* b, Rgb* out, int count)
{
    for (int start = 0; start < count; start += runLength)
        blendAnyRun<Mix, L>(a + start, b + start, out + start, std::min(runLength, count - start));
}

// Blends each run into the first-level cache and mixes it into d from there; runs whose alphas
// are all 0 are not blended at all.
template <HslMix Mix, KernelLevel L>
QUILL_KERNEL_BODY void mixRows(const Rgb* a, const std::uint8_t* alpha, int constant, Rgb* d, int count)
{
    using blendmix::Byte;
    if (!alpha && constant <= 0)
        return;
    const blendmix::Word w = static_cast<blendmix::Word>(std::min(constant, 255));
    Rgb blended[runLength];
    for (int start = 0; start < count; start += runLength) {
        const int n = std::min(runLength, count - start);
        const std::uint8_t* runAlpha = alpha ? alpha + start : nullptr;
        if (runAlpha && n == runLength && blendmix::allZero(runAlpha) && blendmix::allZero(runAlpha + 32))
            continue;
        blendAnyRun<Mix, L>(a + start, d + start, blended, n);
        const Byte* c = reinterpret_cast<const Byte*>(blended);
        Byte* pd = reinterpret_cast<Byte*>(d + start);
        if (!runAlpha) {
            blendmix::mixFlat(c, pd, 3 * static_cast<std::size_t>(n), w);
            continue;
        }
        blendmix::forEachVisibleBlock<L>(runAlpha, n,
                                         [&](std::size_t at, std::size_t channels, const Byte* weights)
                                             __attribute__((always_inline)) {
                                                 blendmix::mixWeighted(c + at, pd + at, weights, channels);
                                             });
    }
}

} // namespace

template <HslMix Mix>
void HslRows<Mix>::to(const Rgb* a, const Rgb* b, Rgb* out, int count) noexcept
{
    blendRows<Mix, KernelLevel::Baseline>(a, b, out, count);
}

template <HslMix Mix>
QUILL_TARGET_AVX2 void HslRows<Mix>::toAvx2(const Rgb* a, const Rgb* b, Rgb* out, int count) noexcept
{
    blendRows<Mix, KernelLevel::Avx2>(a, b, out, count);
}

template <HslMix Mix>
void HslRows<Mix>::inPlace(const Rgb* a, Rgb* b, int count) noexcept
{
    blendRows<Mix, KernelLevel::Baseline>(a, b, b, count);
}

template <HslMix Mix>
QUILL_TARGET_AVX2 void HslRows<Mix>::inPlaceAvx2(const Rgb* a, Rgb* b, int count) noexcept
{
    blendRows<Mix, KernelLevel::Avx2>(a, b, b, count);
}

template <HslMix Mix>
void HslRows<Mix>::mix(const Rgb* a, const std::uint8_t* alpha, int constant, Rgb* d, int count) noexcept
{
    mixRows<Mix, KernelLevel::Baseline>(a, alpha, constant, d, count);
}

template <HslMix Mix>
QUILL_TARGET_AVX2 void HslRows<Mix>::mixAvx2(const Rgb* a, const std::uint8_t* alpha, int constant, Rgb* d,
                                             int count) noexcept
{
    mixRows<Mix, KernelLevel::Avx2>(a, alpha, constant, d, count);
}

template <HslMix Mix>
void HslRows<Mix>::gather(const Rgb* sourceRow, const std::int32_t* columns, Rgb* b, int count) noexcept
{
    Rgb drawn[runLength];
    for (int start = 0; start < count; start += runLength) {
        const int n = std::min(runLength, count - start);
        for (int i = 0; i < n; ++i)
            drawn[i] = sourceRow[columns[start + i]];
        blendAnyRun<Mix, KernelLevel::Baseline>(drawn, b + start, b + start, n);
    }
}

template struct HslRows<HslMix::Hue>;
template struct HslRows<HslMix::Saturation>;
template struct HslRows<HslMix::Color>;
template struct HslRows<HslMix::Luminosity>;

} // namespace quill
