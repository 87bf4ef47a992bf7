#pragma once

#include <cstdint>
#include <initializer_list>

#include <QString>

namespace quill {

enum class FontStyle : std::uint8_t { Bold, Italic, Underline, StrikeOut };
inline constexpr int fontStyleCount = 4;

// A set of font styles: bit n holds the style of value n.
class FontStyles {
  public:
    constexpr FontStyles() = default;
    constexpr FontStyles(std::initializer_list<FontStyle> styles)
    {
        for (FontStyle style : styles)
            insert(style);
    }

    constexpr bool contains(FontStyle style) const { return (bits_ & bit(style)) != 0; }
    constexpr void insert(FontStyle style) { bits_ = std::uint8_t(bits_ | bit(style)); }
    constexpr void erase(FontStyle style) { bits_ = std::uint8_t(bits_ & ~bit(style)); }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr std::uint8_t bits() const { return bits_; }

    friend constexpr bool operator==(FontStyles, FontStyles) = default;

  private:
    static constexpr std::uint8_t bit(FontStyle style) { return std::uint8_t(1u << unsigned(style)); }

    std::uint8_t bits_ = 0;
};

// The stored form of a style set: four characters, bold, italic, underline, strike-out in that
// order, "1" for a style in the set and "0" otherwise ({Bold, Underline} gives "1010").
QString fontStyleToText(FontStyles styles);

// A style is in the set exactly when its character is "1"; any other character, or a text too
// short to reach it, leaves it out, so every text is accepted.
FontStyles fontStyleFromText(const QString& text);

} // namespace quill
