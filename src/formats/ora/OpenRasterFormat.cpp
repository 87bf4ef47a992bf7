#include "formats/ora/OpenRasterFormat.h"

#include <array>
#include <utility>

namespace quill {

namespace {

using B = BlendOp;

// The standard ops that mean what one of ours does (on opaque pixels; the arithmetic differs,
// ours being integer).
constexpr std::array<std::pair<std::string_view, BlendOp>, 16> sameMeaning{{
    {"svg:src-over", B::Normal},      {"svg:multiply", B::Mul},         {"svg:screen", B::Screen},
    {"svg:overlay", B::Overlay},      {"svg:darken", B::Min},           {"svg:lighten", B::Max},
    {"svg:color-dodge", B::ColorEdge}, {"svg:color-burn", B::ColorBurn}, {"svg:hard-light", B::HardLight},
    {"svg:soft-light", B::W3cSoftLight}, {"svg:difference", B::Sub},    {"svg:color", B::W3cColor},
    {"svg:luminosity", B::W3cLuminosity}, {"svg:hue", B::W3cHue},       {"svg:saturation", B::W3cSaturation},
    {"svg:plus", B::Add},
}};

// What earlier versions wrote for operations whose standard op may differ now: a file of ours
// naming one of these for the operation still means our own operation.
constexpr std::array<std::pair<BlendOp, std::string_view>, 5> formerlyWritten{{
    {B::SoftLight, "svg:soft-light"},
    {B::Hue, "svg:hue"},
    {B::Saturation, "svg:saturation"},
    {B::Color, "svg:color"},
    {B::Luminosity, "svg:luminosity"},
}};

// The nearest standard op of every operation, in operation order.
constexpr std::array<std::string_view, blendOpCount> nearest{
    "svg:src-over",    // Normal
    "svg:plus",        // Add
    "svg:difference",  // Sub
    "svg:color-dodge", // Div: b / a brightens like a dodge
    "svg:multiply",    // Mul
    "svg:lighten",     // Or
    "svg:darken",      // And
    "svg:difference",  // Xor
    "svg:lighten",     // Max
    "svg:darken",      // Min
    "svg:src-over",    // Average
    "svg:screen",      // Screen
    "svg:difference",  // Negation
    "svg:difference",  // Exclusion
    "svg:overlay",     // Overlay
    "svg:hard-light",  // HardLight
    "svg:soft-light",  // SoftLight
    "svg:soft-light",  // XFader
    "svg:color-dodge", // ColorEdge
    "svg:color-burn",  // ColorBurn
    "svg:color-dodge", // InverseColorDodge
    "svg:color-burn",  // InverseColorBurn
    "svg:color-dodge", // SoftDodge
    "svg:color-burn",  // SoftBurn
    "svg:color-dodge", // Reflect
    "svg:color-dodge", // Glow
    "svg:color-burn",  // Freeze
    "svg:color-burn",  // Eat
    "svg:multiply",    // Subtractive: a + b - 256 darkens like a linear burn
    "svg:src-over",    // Interpolation
    "svg:hard-light",  // Stamp: b + 2a - 256, a linear light
    "svg:src-over",    // Red
    "svg:src-over",    // Green
    "svg:src-over",    // Blue
    "svg:hue",         // Hue
    "svg:saturation",  // Saturation
    "svg:color",       // Color
    "svg:luminosity",  // Luminosity
    "svg:soft-light",  // W3cSoftLight
    "svg:hue",         // W3cHue
    "svg:saturation",  // W3cSaturation
    "svg:color",       // W3cColor
    "svg:luminosity",  // W3cLuminosity
};

} // namespace

std::optional<BlendOp> blendOpOfCompositeOp(std::string_view compositeOp)
{
    for (const auto& [name, operation] : sameMeaning)
        if (name == compositeOp)
            return operation;
    return std::nullopt;
}

std::string_view compositeOpOf(BlendOp operation)
{
    const auto index = std::size_t(operation);
    return index < nearest.size() ? nearest[index] : nearest[0];
}

bool writtenForOperation(BlendOp operation, std::string_view compositeOp)
{
    if (compositeOpOf(operation) == compositeOp)
        return true;
    for (const auto& [former, name] : formerlyWritten)
        if (former == operation && name == compositeOp)
            return true;
    return false;
}

bool hasOwnCompositeOp(BlendOp operation)
{
    for (const auto& entry : sameMeaning)
        if (entry.second == operation)
            return true;
    return false;
}

} // namespace quill
