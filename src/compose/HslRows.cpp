#include "compose/HslRows.h"

#include "compose/Hsl.h"
#include "compose/BlendMix.h"
#include "compose/KernelLevel.h"

#include <algorithm>
#include <cstdint>

namespace quill {

namespace {

// Pixels per run: the lane arrays of a run stay in the first-level cache.
constexpr int runLength = 64;

struct Lanes {
    alignas(64) double h[runLength];
    alignas(64) double s[runLength];
    alignas(64) double l[runLength];
};

struct Channels {
    alignas(64) double r[runLength];
    alignas(64) double g[runLength];
    alignas(64) double b[runLength];
};

struct Bytes {
    alignas(64) std::int32_t r[runLength];
    alignas(64) std::int32_t g[runLength];
    alignas(64) std::int32_t b[runLength];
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
QUILL_KERNEL_BODY void unpack(const Rgb* pixels, int n, Channels& c)
{
    for (int i = 0; i < n; ++i) {
        c.r[i] = byteFractions[pixels[i].r];
        c.g[i] = byteFractions[pixels[i].g];
        c.b[i] = byteFractions[pixels[i].b];
    }
}

// rgbToHsl on every lane, computing only what is asked for (lightness always).
template <bool WantHue, bool WantSaturation>
QUILL_KERNEL_BODY void toHsl(const Channels& c, int n, Lanes& out)
{
    for (int i = 0; i < n; ++i) {
        const double r = c.r[i], g = c.g[i], bl = c.b[i];
        const double mx = std::max(r, std::max(g, bl));
        const double mn = std::min(r, std::min(g, bl));
        const double l = (mx + mn) / 2.0;
        out.l[i] = l;
        const bool grey = mx == mn;
        const double d = mx - mn;
        if constexpr (WantSaturation) {
            const double below = mx + mn;
            const double above = 2.0 - mx - mn;
            const double divisor = grey ? 1.0 : (l < 0.5 ? below : above);
            out.s[i] = grey ? 0.0 : d / divisor;
        }
        if constexpr (WantHue) {
            // Red is tested first, then green, so ties between maxima pick the earlier channel.
            const bool redMax = r == mx;
            const bool greenMax = g == mx;
            const double numerator = redMax ? g - bl : (greenMax ? bl - r : r - g);
            const double q = numerator / (grey ? 1.0 : d);
            double h = redMax ? q : (greenMax ? q + 2.0 : q + 4.0);
            h = h / 6.0;
            h = h < 0.0 ? h + 1.0 : h;
            out.h[i] = grey ? 0.0 : h;
        }
    }
}

QUILL_KERNEL_BODY double wrapLaneHue(double h)
{
    return h < 0.0 ? h + 1.0 : (h > 1.0 ? h - 1.0 : h);
}

QUILL_KERNEL_BODY double laneChannel(double m1, double m2, double h)
{
    h = wrapLaneHue(h);
    const double rising = m1 + (m2 - m1) * h * 6.0;
    const double falling = m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6.0;
    return 6.0 * h < 1.0 ? rising : (2.0 * h < 1.0 ? m2 : (3.0 * h < 2.0 ? falling : m1));
}

QUILL_KERNEL_BODY double toByteValue(double v)
{
    constexpr double noFraction = 0x1p52;
    return (std::clamp(v * 255.0, 0.0, 255.0) + noFraction) - noFraction;
}

// hslToRgb on every lane; the bytes are whole numbers 0..255 by then, so the conversion is exact.
QUILL_KERNEL_BODY void toRgb(const double* hue, const double* saturation, const double* lightness, int n,
                             Bytes& out)
{
    for (int i = 0; i < n; ++i) {
        const double h = wrapLaneHue(hue[i]);
        const double s = std::clamp(saturation[i], 0.0, 1.0);
        const double l = std::clamp(lightness[i], 0.0, 1.0);
        const double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
        const double m1 = 2.0 * l - m2;
        const double grey = toByteValue(l);
        const bool flat = s == 0.0;
        out.r[i] = std::int32_t(flat ? grey : toByteValue(laneChannel(m1, m2, h + 1.0 / 3.0)));
        out.g[i] = std::int32_t(flat ? grey : toByteValue(laneChannel(m1, m2, h)));
        out.b[i] = std::int32_t(flat ? grey : toByteValue(laneChannel(m1, m2, h - 1.0 / 3.0)));
    }
}

QUILL_KERNEL_BODY void pack(const Bytes& c, int n, Rgb* pixels)
{
    for (int i = 0; i < n; ++i)
        pixels[i] = Rgb{static_cast<std::uint8_t>(c.b[i]), static_cast<std::uint8_t>(c.g[i]),
                        static_cast<std::uint8_t>(c.r[i])};
}

template <HslMix Mix>
QUILL_KERNEL_BODY void blendRun(const Rgb* a, const Rgb* b, Rgb* out, int n)
{
    constexpr Sources from = sourcesOf(Mix);
    Channels channels;
    Lanes la, lb;
    unpack(a, n, channels);
    toHsl<from.hueFromA, from.saturationFromA>(channels, n, la);
    unpack(b, n, channels);
    toHsl<!from.hueFromA, !from.saturationFromA>(channels, n, lb);
    Bytes bytes;
    toRgb(from.hueFromA ? la.h : lb.h, from.saturationFromA ? la.s : lb.s, from.lightnessFromA ? la.l : lb.l, n,
          bytes);
    pack(bytes, n, out);
}

template <HslMix Mix>
QUILL_KERNEL_BODY void blendRows(const Rgb* a, const Rgb* b, Rgb* out, int count)
{
    for (int start = 0; start < count; start += runLength)
        blendRun<Mix>(a + start, b + start, out + start, std::min(runLength, count - start));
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
        blendRun<Mix>(a + start, d + start, blended, n);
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
    blendRows<Mix>(a, b, out, count);
}

template <HslMix Mix>
QUILL_TARGET_AVX2 void HslRows<Mix>::toAvx2(const Rgb* a, const Rgb* b, Rgb* out, int count) noexcept
{
    blendRows<Mix>(a, b, out, count);
}

template <HslMix Mix>
void HslRows<Mix>::inPlace(const Rgb* a, Rgb* b, int count) noexcept
{
    blendRows<Mix>(a, b, b, count);
}

template <HslMix Mix>
QUILL_TARGET_AVX2 void HslRows<Mix>::inPlaceAvx2(const Rgb* a, Rgb* b, int count) noexcept
{
    blendRows<Mix>(a, b, b, count);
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
        blendRun<Mix>(drawn, b + start, b + start, n);
    }
}

template struct HslRows<HslMix::Hue>;
template struct HslRows<HslMix::Saturation>;
template struct HslRows<HslMix::Color>;
template struct HslRows<HslMix::Luminosity>;

} // namespace quill
