#pragma once

#include <cstdint>

namespace quill {

// Colour space conversions of the Cmyk and CieLab pixel formats. Channels are 0..1 doubles for
// the exact forms and bytes for the stored forms.

struct CmykBytes {
    std::uint8_t c = 0;
    std::uint8_t m = 0;
    std::uint8_t y = 0;
    std::uint8_t k = 0;
};

struct LabBytes {
    std::uint8_t l = 0;
    std::uint8_t a = 0;
    std::uint8_t b = 0;
};

struct RgbDouble {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

// Plain CMYK: k = 1 - max(r, g, b); c = (1 - r - k) / (1 - k) (0 when k = 1), likewise m, y.
CmykBytes rgbToCmyk(const RgbDouble& rgb);
// r = (1 - c)(1 - k), likewise g, b.
RgbDouble cmykToRgb(const CmykBytes& cmyk);

// CIE L*a*b* of sRGB under D65 (sRGB companding, the sRGB matrix, white 0.95047, 1, 1.08883).
// Stored as L byte = round(L * 255 / 100), a and b bytes = round(a) + 128 and round(b) + 128,
// clamped to 0..255.
LabBytes rgbToLab(const RgbDouble& rgb);
// The inverse; the result is clamped to 0..1 (Lab reaches outside the sRGB gamut).
RgbDouble labToRgb(const LabBytes& lab);

} // namespace quill
