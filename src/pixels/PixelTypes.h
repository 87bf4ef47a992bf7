#pragma once

#include <cstdint>

// Enumerations and pixel records shared by the layer model, compositing and the view.
namespace quill {

enum class PixelFormat : std::uint8_t {
    None,
    Gray1,
    Palette8,
    Gray8,
    Gray16,
    Rgb24,
    Float32,
    Cmyk,
    Rgb48,
    CieLab,
};

enum class Location : std::uint8_t { Memory, File, PlatformBitmap };

// The 38 blend operations, in the order the Operation list of the main window shows them.
enum class BlendOp : std::uint8_t {
    Normal,
    Add,
    Sub,
    Div,
    Mul,
    Or,
    And,
    Xor,
    Max,
    Min,
    Average,
    Screen,
    Negation,
    Exclusion,
    Overlay,
    HardLight,
    SoftLight,
    XFader,
    ColorEdge,
    ColorBurn,
    InverseColorDodge,
    InverseColorBurn,
    SoftDodge,
    SoftBurn,
    Reflect,
    Glow,
    Freeze,
    Eat,
    Subtractive,
    Interpolation,
    Stamp,
    Red,
    Green,
    Blue,
    Hue,
    Saturation,
    Color,
    Luminosity,
    // The W3C compositing definitions, which other programs' files name.
    W3cSoftLight,
    W3cHue,
    W3cSaturation,
    W3cColor,
    W3cLuminosity,
};
inline constexpr int blendOpCount = int(BlendOp::W3cLuminosity) + 1;

enum class Resampling : std::uint8_t {
    None,
    Triangle,
    Hermite,
    Bell,
    BSpline,
    Lanczos3,
    Mitchell,
    Nearest,
    Linear,
    FastLinear,
    Bilinear,
    Bicubic,
    ProjectBW,
    ProjectWB,
};

enum class MagnifyStyle : std::uint8_t { Rectangle, Ellipse };
enum class MagnifySource : std::uint8_t { BackgroundLayer, Canvas };

enum class LayerEvent : std::uint8_t { Selected, Moved, Resized, Moving, Resizing };

// A 24-bit pixel in memory order blue, green, red.
struct Rgb {
    std::uint8_t b = 0;
    std::uint8_t g = 0;
    std::uint8_t r = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
static_assert(sizeof(Rgb) == 3);

struct Rgba {
    std::uint8_t b = 0;
    std::uint8_t g = 0;
    std::uint8_t r = 0;
    std::uint8_t a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};
static_assert(sizeof(Rgba) == 4);

// A colour value as the buffers take it: 0x00BBGGRR (red in the low byte).
using Color = std::uint32_t;

constexpr Color makeColor(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return Color(r) | (Color(g) << 8) | (Color(b) << 16);
}
constexpr std::uint8_t colorRed(Color c) { return std::uint8_t(c & 0xFF); }
constexpr std::uint8_t colorGreen(Color c) { return std::uint8_t((c >> 8) & 0xFF); }
constexpr std::uint8_t colorBlue(Color c) { return std::uint8_t((c >> 16) & 0xFF); }

} // namespace quill
