#pragma once

#include "compose/Hsl.h"
#include "pixels/PixelTypes.h"

#include <algorithm>
#include <cmath>

// The soft-light and non-separable blends as the W3C compositing recommendation defines them
// (and other programs' "svg:" operations compute), in doubles on 0..1 channels: luminosity
// 0.3 R + 0.59 G + 0.11 B, saturation max − min. a is the pixel being drawn (the source), b the
// pixel it is drawn onto (the backdrop); each returns the new b, every channel rounded half to
// even.
namespace quill::blendw3c {

struct Colour {
    double r = 0;
    double g = 0;
    double b = 0;
};

inline Colour fractions(Rgb p)
{
    return {byteFractions[p.r], byteFractions[p.g], byteFractions[p.b]};
}

inline Rgb bytes(Colour c)
{
    return Rgb{hslByte(c.b), hslByte(c.g), hslByte(c.r)};
}

inline double lum(Colour c)
{
    return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}

inline double sat(Colour c)
{
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

// Brings a colour whose luminosity is in 0..1 back into the cube, keeping that luminosity.
inline Colour clipColour(Colour c)
{
    const double l = lum(c);
    const double n = std::min({c.r, c.g, c.b});
    const double x = std::max({c.r, c.g, c.b});
    const auto scale = [&](double v, double factor) { return l + (v - l) * factor; };
    if (n < 0.0 && l - n > 0.0) {
        const double f = l / (l - n);
        c = {scale(c.r, f), scale(c.g, f), scale(c.b, f)};
    }
    if (x > 1.0 && x - l > 0.0) {
        const double f = (1.0 - l) / (x - l);
        c = {scale(c.r, f), scale(c.g, f), scale(c.b, f)};
    }
    return c;
}

inline Colour setLum(Colour c, double l)
{
    const double d = l - lum(c);
    return clipColour({c.r + d, c.g + d, c.b + d});
}

// The colour's hue with saturation s: the largest channel becomes s, the smallest 0, the middle
// one keeps its place between them.
inline Colour setSat(Colour c, double s)
{
    double* channels[3] = {&c.r, &c.g, &c.b};
    std::sort(std::begin(channels), std::end(channels), [](const double* x, const double* y) { return *x < *y; });
    double& low = *channels[0];
    double& mid = *channels[1];
    double& high = *channels[2];
    if (high > low) {
        mid = (mid - low) * s / (high - low);
        high = s;
    } else {
        mid = 0.0;
        high = 0.0;
    }
    low = 0.0;
    return c;
}

inline Rgb hue(Rgb a, Rgb b)
{
    const Colour s = fractions(a), d = fractions(b);
    return bytes(setLum(setSat(s, sat(d)), lum(d)));
}

inline Rgb saturation(Rgb a, Rgb b)
{
    const Colour s = fractions(a), d = fractions(b);
    return bytes(setLum(setSat(d, sat(s)), lum(d)));
}

inline Rgb color(Rgb a, Rgb b)
{
    return bytes(setLum(fractions(a), lum(fractions(b))));
}

inline Rgb luminosity(Rgb a, Rgb b)
{
    return bytes(setLum(fractions(b), lum(fractions(a))));
}

// One channel: a darkens or lightens b as a diffused light would.
inline int softLight(int a, int b)
{
    const double s = byteFractions[a], d = byteFractions[b];
    double v;
    if (s <= 0.5) {
        v = d - (1.0 - 2.0 * s) * d * (1.0 - d);
    } else {
        const double lifted = d <= 0.25 ? ((16.0 * d - 12.0) * d + 4.0) * d : std::sqrt(d);
        v = d + (2.0 * s - 1.0) * (lifted - d);
    }
    return hslByte(v);
}

} // namespace quill::blendw3c
