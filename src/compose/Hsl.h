#pragma once

#include "pixels/PixelTypes.h"

#include <algorithm>
#include <array>
#include <cmath>

// The HSL model of the Hue, Saturation, Color and Luminosity blends, in doubles. The order of
// every operation below is part of the result: each is rounded on its own (no fused
// multiply-add), and the final channels are rounded half to even.
namespace quill {

struct Hsl {
    double h = 0; // 0..1, 0 for greys
    double s = 0; // 0..1
    double l = 0; // 0..1
};

// v / 255.0 for every byte v, divided once at compile time (the same correctly rounded values
// as dividing at run time).
inline constexpr std::array<double, 256> byteFractions = [] {
    std::array<double, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[v] = v / 255.0;
    return t;
}();

inline Hsl rgbToHsl(Rgb p)
{
    const double r = byteFractions[p.r];
    const double g = byteFractions[p.g];
    const double bl = byteFractions[p.b];
    const double mx = std::max(r, std::max(g, bl));
    const double mn = std::min(r, std::min(g, bl));
    Hsl hsl;
    hsl.l = (mx + mn) / 2.0;
    if (mx == mn)
        return hsl;
    const double d = mx - mn;
    hsl.s = hsl.l < 0.5 ? d / (mx + mn) : d / (2.0 - mx - mn);
    // Red is tested first, then green, so ties between maxima pick the earlier channel.
    double h;
    if (r == mx)
        h = (g - bl) / d;
    else if (g == mx)
        h = (bl - r) / d + 2.0;
    else
        h = (r - g) / d + 4.0;
    h = h / 6.0;
    if (h < 0.0)
        h = h + 1.0;
    hsl.h = h;
    return hsl;
}

// Brings a hue into 0..1 by one step; the callers' values are never more than one turn out.
inline double wrapHue(double h)
{
    if (h < 0.0)
        return h + 1.0;
    if (h > 1.0)
        return h - 1.0;
    return h;
}

// One channel of HSL to RGB: the piecewise-linear ramp between m1 and m2 at hue position h.
inline double hslChannel(double m1, double m2, double h)
{
    h = wrapHue(h);
    if (6.0 * h < 1.0)
        return m1 + (m2 - m1) * h * 6.0;
    if (2.0 * h < 1.0)
        return m2;
    if (3.0 * h < 2.0)
        return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6.0;
    return m1;
}

// Rounds x in 0..2^52 to the nearest integer, halves to even, as std::nearbyint does in the
// default rounding mode but without its library call: above 2^52 a double has no fraction bits,
// so the addition itself does the rounding.
inline double roundHalfEven(double x)
{
    constexpr double noFraction = 0x1p52;
    return (x + noFraction) - noFraction;
}

// value·255 rounded to nearest, halves to even, clamped to 0..255. Clamping first gives the same
// byte (both bounds are integers) and keeps the rounding trick in its range.
inline std::uint8_t hslByte(double v)
{
    return static_cast<std::uint8_t>(roundHalfEven(std::clamp(v * 255.0, 0.0, 255.0)));
}

inline Rgb hslToRgb(Hsl hsl)
{
    const double h = wrapHue(hsl.h);
    const double s = std::clamp(hsl.s, 0.0, 1.0);
    const double l = std::clamp(hsl.l, 0.0, 1.0);
    if (s == 0.0) {
        const std::uint8_t v = hslByte(l);
        return Rgb{v, v, v};
    }
    const double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double m1 = 2.0 * l - m2;
    Rgb p;
    p.r = hslByte(hslChannel(m1, m2, h + 1.0 / 3.0));
    p.g = hslByte(hslChannel(m1, m2, h));
    p.b = hslByte(hslChannel(m1, m2, h - 1.0 / 3.0));
    return p;
}

} // namespace quill
