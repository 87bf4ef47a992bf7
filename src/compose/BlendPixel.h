#pragma once

#include "compose/Hsl.h"
#include "pixels/PixelTypes.h"

// Blend formulas that work on whole pixels rather than on each channel alone. a is the pixel
// being drawn, b the pixel it is drawn onto; each returns the new b.
namespace quill::blendpixel {

// a
inline Rgb normal(Rgb a, Rgb) { return a; }

// red of a, green and blue of b
inline Rgb red(Rgb a, Rgb b) { return Rgb{b.b, b.g, a.r}; }

// green of a, red and blue of b
inline Rgb green(Rgb a, Rgb b) { return Rgb{b.b, a.g, b.r}; }

// blue of a, red and green of b
inline Rgb blue(Rgb a, Rgb b) { return Rgb{a.b, b.g, b.r}; }

// HSL(hue of a, saturation of b, lightness of b)
inline Rgb hue(Rgb a, Rgb b)
{
    const Hsl ha = rgbToHsl(a);
    const Hsl hb = rgbToHsl(b);
    return hslToRgb({ha.h, hb.s, hb.l});
}

// HSL(hue of b, saturation of a, lightness of b)
inline Rgb saturation(Rgb a, Rgb b)
{
    const Hsl ha = rgbToHsl(a);
    const Hsl hb = rgbToHsl(b);
    return hslToRgb({hb.h, ha.s, hb.l});
}

// HSL(hue of a, saturation of a, lightness of b)
inline Rgb color(Rgb a, Rgb b)
{
    const Hsl ha = rgbToHsl(a);
    const Hsl hb = rgbToHsl(b);
    return hslToRgb({ha.h, ha.s, hb.l});
}

// HSL(hue of a, saturation of b, lightness of a): only the saturation comes from b, so a grey a
// (hue 0) over a saturated b gives a red-based colour.
inline Rgb luminosity(Rgb a, Rgb b)
{
    const Hsl ha = rgbToHsl(a);
    const Hsl hb = rgbToHsl(b);
    return hslToRgb({ha.h, hb.s, ha.l});
}

} // namespace quill::blendpixel
