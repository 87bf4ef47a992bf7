/*
 * Converts between 0..1 RGB doubles and the byte forms of CMYK and CIE L*a*b*. Lab passes through
 * linear light and XYZ scaled by the D65 white, using the piecewise CIE function labF and its
 * inverse. Inputs are clamped to 0..1 and outputs are rounded and clamped, so every result stays
 * in range.
 */
#include "pixels/ColorSpaces.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

std::uint8_t toByte(double v)
{
    // Rounds to nearest in the current rounding mode. Under the default mode halves go to even, so
    // 127.5 becomes 128 and 0.5 becomes 0.
    return std::uint8_t(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

double srgbToLinear(double c)
{
    // The sRGB decoding curve: 0.5 gives about 0.214 linear.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

constexpr double whiteX = 0.95047;
constexpr double whiteY = 1.0;
constexpr double whiteZ = 1.08883;
constexpr double epsilon = 216.0 / 24389.0; // (6/29)^3
constexpr double kappa = 24389.0 / 27.0;    // (29/3)^3

double labF(double t)
{
    // The linear part joins the cube root at epsilon. t = 1 gives 1, so white reaches L = 100.
    return t > epsilon ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

double labFInverse(double f)
{
    const double cube = f * f * f;
    return cube > epsilon ? cube : (116.0 * f - 16.0) / kappa;
}

} // namespace

CmykBytes rgbToCmyk(const RgbDouble& rgb)
{
    const double r = clamp01(rgb.r), g = clamp01(rgb.g), b = clamp01(rgb.b);
    const double k = 1.0 - std::max({r, g, b});
    // Pure black returns here, before dividing by 1 - k = 0.
    if (k >= 1.0)
        return {0, 0, 0, 255};
    const double scale = 1.0 - k;
    // Example: (1, 0.5, 0) gives k = 0, c = 0, m = 127.5 rounded to 128, y = 255, k byte 0.
    return {toByte((1.0 - r - k) / scale * 255.0), toByte((1.0 - g - k) / scale * 255.0),
            toByte((1.0 - b - k) / scale * 255.0), toByte(k * 255.0)};
}

RgbDouble cmykToRgb(const CmykBytes& cmyk)
{
    const double k = 1.0 - cmyk.k / 255.0;
    return {(1.0 - cmyk.c / 255.0) * k, (1.0 - cmyk.m / 255.0) * k, (1.0 - cmyk.y / 255.0) * k};
}

LabBytes rgbToLab(const RgbDouble& rgb)
{
    const double r = srgbToLinear(clamp01(rgb.r));
    const double g = srgbToLinear(clamp01(rgb.g));
    const double b = srgbToLinear(clamp01(rgb.b));
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / whiteX;
    const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / whiteY;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / whiteZ;
    const double fx = labF(x), fy = labF(y), fz = labF(z);
    const double l = 116.0 * fy - 16.0;
    const double a = 500.0 * (fx - fy);
    const double bb = 200.0 * (fy - fz);
    // White gives L = 100, stored as 255, with a and b near 0, stored near 128. a and b outside
    // -128..127 are clamped by toByte.
    return {toByte(l * 255.0 / 100.0), toByte(a + 128.0), toByte(bb + 128.0)};
}

RgbDouble labToRgb(const LabBytes& lab)
{
    const double l = lab.l * 100.0 / 255.0;
    const double a = lab.a - 128.0;
    const double b = lab.b - 128.0;
    const double fy = (l + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    const double x = labFInverse(fx) * whiteX;
    const double y = labFInverse(fy) * whiteY;
    const double z = labFInverse(fz) * whiteZ;
    const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    const double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    const double bl = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    // Negative linear values are cut to 0 first because pow of a negative base with a fractional
    // exponent is NaN. The final clamp catches values above 1 from colours outside the sRGB gamut.
    return {clamp01(linearToSrgb(std::max(r, 0.0))), clamp01(linearToSrgb(std::max(g, 0.0))),
            clamp01(linearToSrgb(std::max(bl, 0.0)))};
}

} // namespace quill
