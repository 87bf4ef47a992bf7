/*
 * Maps each BlendOp to its formula. Whole-pixel operations come from blendpixel; per-channel ones
 * come from blendchannel, applied alike to blue, green and red through eachChannel. blend and
 * blendRgba only route a pixel through blendPixel and write the result into b.
 */
#include "compose/Blend.h"

#include "compose/BlendChannel.h"
#include "compose/BlendPixel.h"
#include "compose/BlendTables.h"

#include <cstdint>

namespace quill {

namespace {

// Applies f to each channel pair with a's channel first, and narrows each result to a byte. The
// formulas keep results in 0..255, so Add on 200 and 100 gives 255, not a wrapped 44.
template <class F>
Rgb eachChannel(Rgb a, Rgb b, F f)
{
    return Rgb{static_cast<std::uint8_t>(f(a.b, b.b)), static_cast<std::uint8_t>(f(a.g, b.g)),
               static_cast<std::uint8_t>(f(a.r, b.r))};
}

// Binds the shared lookup table so that the formula takes the two-argument shape eachChannel
// calls.
int interpolation(int a, int b)
{
    return blendchannel::interpolation(interpolationTable().data(), a, b);
}

Rgb blendPixel(Rgb a, Rgb b, BlendOp op)
{
    namespace c = blendchannel;
    namespace p = blendpixel;
    // Values outside the listed operations match no case and fall through to the return after the
    // switch.
    switch (op) {
    case BlendOp::Normal: return p::normal(a, b);
    case BlendOp::Add: return eachChannel(a, b, c::add);
    case BlendOp::Sub: return eachChannel(a, b, c::sub);
    case BlendOp::Div: return eachChannel(a, b, c::div);
    case BlendOp::Mul: return eachChannel(a, b, c::mul);
    case BlendOp::Or: return eachChannel(a, b, c::bitOr);
    case BlendOp::And: return eachChannel(a, b, c::bitAnd);
    case BlendOp::Xor: return eachChannel(a, b, c::bitXor);
    case BlendOp::Max: return eachChannel(a, b, c::lighten);
    case BlendOp::Min: return eachChannel(a, b, c::darken);
    case BlendOp::Average: return eachChannel(a, b, c::average);
    case BlendOp::Screen: return eachChannel(a, b, c::screen);
    case BlendOp::Negation: return eachChannel(a, b, c::negation);
    case BlendOp::Exclusion: return eachChannel(a, b, c::exclusion);
    case BlendOp::Overlay: return eachChannel(a, b, c::overlay);
    case BlendOp::HardLight: return eachChannel(a, b, c::hardLight);
    case BlendOp::SoftLight: return eachChannel(a, b, c::softLight);
    case BlendOp::XFader: return eachChannel(a, b, c::xFader);
    case BlendOp::ColorEdge: return eachChannel(a, b, c::colorEdge);
    case BlendOp::ColorBurn: return eachChannel(a, b, c::colorBurn);
    case BlendOp::InverseColorDodge: return eachChannel(a, b, c::inverseColorDodge);
    case BlendOp::InverseColorBurn: return eachChannel(a, b, c::inverseColorBurn);
    case BlendOp::SoftDodge: return eachChannel(a, b, c::softDodge);
    case BlendOp::SoftBurn: return eachChannel(a, b, c::softBurn);
    case BlendOp::Reflect: return eachChannel(a, b, c::reflect);
    case BlendOp::Glow: return eachChannel(a, b, c::glow);
    case BlendOp::Freeze: return eachChannel(a, b, c::freeze);
    case BlendOp::Eat: return eachChannel(a, b, c::eat);
    case BlendOp::Subtractive: return eachChannel(a, b, c::subtractive);
    case BlendOp::Interpolation: return eachChannel(a, b, interpolation);
    case BlendOp::Stamp: return eachChannel(a, b, c::stamp);
    case BlendOp::Red: return p::red(a, b);
    case BlendOp::Green: return p::green(a, b);
    case BlendOp::Blue: return p::blue(a, b);
    case BlendOp::Hue: return p::hue(a, b);
    case BlendOp::Saturation: return p::saturation(a, b);
    case BlendOp::Color: return p::color(a, b);
    case BlendOp::Luminosity: return p::luminosity(a, b);
    }
    return b; // a value beyond the list leaves b as it was
}

} // namespace

void blend(const Rgb& a, Rgb& b, BlendOp op) noexcept
{
    b = blendPixel(a, b, op);
}

void blendRgba(const Rgba& a, Rgba& b, BlendOp op) noexcept
{
    // Only the colour bytes go through the blend; b's alpha byte is never written, so mixing with
    // transparency is left to the caller.
    Rgb colour{b.b, b.g, b.r};
    blend(Rgb{a.b, a.g, a.r}, colour, op);
    b.b = colour.b;
    b.g = colour.g;
    b.r = colour.r;
}

} // namespace quill
