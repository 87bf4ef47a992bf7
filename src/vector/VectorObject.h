#pragma once

#include "pixels/PixelTypes.h"

#include <cstdint>
#include <optional>

#include <QString>

// The vector object record of the view: a rectangle with pen, brush, text and font. The program
// draws only text objects, once, into a layer's picture.
namespace quill {

enum class ObjectKind : std::uint8_t {
    None,
    Line,
    Box,
    Ellipse,
    Arc,
    Bitmap,
    Text,
    Ruler,
    Polyline,
    Angle,
    Memo,
    LineLabel,
    Extended,
};

enum class PenStyle : std::uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Clear, InsideFrame };
enum class BrushStyle : std::uint8_t {
    Solid,
    Clear,
    Horizontal,
    Vertical,
    FDiagonal,
    BDiagonal,
    Cross,
    DiagCross
};
enum class TextAlignment : std::uint8_t { Left, Right, Center, Justify };

enum class ObjectStyle : std::uint8_t { Selectable, Moveable, Sizeable, Visible };
// A set of object styles: bit n for the style of value n.
using ObjectStyles = std::uint8_t;
constexpr ObjectStyles objectStyleBit(ObjectStyle style)
{
    return ObjectStyles(1u << unsigned(style));
}
inline constexpr ObjectStyles allObjectStyles =
    objectStyleBit(ObjectStyle::Selectable) | objectStyleBit(ObjectStyle::Moveable) |
    objectStyleBit(ObjectStyle::Sizeable) | objectStyleBit(ObjectStyle::Visible);

enum class FontQuality : std::uint8_t { Default, Draft, Proof, NonAntialiased, Antialiased };

// Font weights on the usual 100..900 scale.
inline constexpr std::int32_t fontWeightNormal = 400;
inline constexpr std::int32_t fontWeightBold = 700;

// A font as a text object keeps it.
struct FontDescription {
    QString faceName = QStringLiteral("Arial"); // at most maxFaceNameLength characters
    // Negative: the character (em) height in pixels; positive: the cell height (ascent plus
    // descent); 0: as high as the object.
    std::int32_t height = -13;
    std::int32_t weight = fontWeightNormal;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::uint8_t charSet = 1;    // the default character set
    std::int32_t escapement = 0; // angle of the text line in tenths of a degree, counter-clockwise
    FontQuality quality = FontQuality::Default;
    friend bool operator==(const FontDescription&, const FontDescription&) = default;
};
inline constexpr int maxFaceNameLength = 31;

// A font with its colour, as a font dialog hands it over.
struct ColoredFont {
    FontDescription description;
    Color color = 0;
};

// The soft shadow of an object: a blurred copy of its coverage, shifted by the offsets, drawn in
// black under it.
struct ShadowSettings {
    bool enabled = false;
    double radius = 3.0;
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    friend bool operator==(const ShadowSettings&, const ShadowSettings&) = default;
};

inline constexpr Color colorWhite = 0xFFFFFF;

// One object. Corners are picture pixels; right and bottom are inclusive.
struct VectorObject {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 63;
    std::int32_t bottom = 63;
    ObjectKind kind = ObjectKind::None;
    std::int32_t transparency = 255; // 255 is opaque
    Color penColor = colorWhite;     // also the text colour
    PenStyle penStyle = PenStyle::Solid;
    std::int32_t penWidth = 1;
    Color brushColor = colorWhite;
    BrushStyle brushStyle = BrushStyle::Clear;
    bool boxHighLight = false;
    ObjectStyles style = allObjectStyles;
    QString text;
    std::optional<FontDescription> font;
    TextAlignment textAlign = TextAlignment::Left;
    bool textAutoSize = false;
    ShadowSettings softShadow;

    bool isVisible() const { return (style & objectStyleBit(ObjectStyle::Visible)) != 0; }
};

} // namespace quill
