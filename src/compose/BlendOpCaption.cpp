/*
 * Maps a blend operation to its display caption by using the enum's value as an index into a fixed
 * array of captions kept in BlendOp value order.
 */
#include "compose/BlendOpCaption.h"

#include <array>
#include <cstddef>

namespace quill {

namespace {

// In BlendOp value order.
constexpr std::array<const char*, blendOpCount> captions = {
    "Normal",
    "Add (Additive)",
    "Sub (Difference)",
    "Div",
    "Mul",
    "OR",
    "AND",
    "XOR",
    "MAX (Lighten)",
    "MIN (Darken)",
    "Average",
    "Screen",
    "Negation",
    "Exclusion",
    "Overlay",
    "HardLight",
    "SoftLight",
    "XFader",
    "ColorEdge",
    "ColorBurn",
    "InverseColorDodge",
    "InverseColorBurn",
    "SoftDodge",
    "SoftBurn",
    "Reflect",
    "Glow",
    "Freeze",
    "Eat",
    "Subtractive",
    "Interpolation",
    "Stamp",
    "Red",
    "Green",
    "Blue",
    "Hue",
    "Saturation",
    "Color",
    "Luminosity",
};

} // namespace

const char* blendOpCaption(BlendOp op) noexcept
{
    // The enum value is the array index, so adding or reordering operations requires the captions
    // to move in step.
    const auto index = static_cast<std::size_t>(op);
    // Values at or past the array's size get the empty string instead of a read beyond the array.
    return index < captions.size() ? captions[index] : "";
}

} // namespace quill
