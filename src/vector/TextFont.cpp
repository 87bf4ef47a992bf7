/*
 * Converts point sizes into picture pixel heights and builds toolkit fonts from font descriptions.
 * It maps quality to a style strategy, limits the weight, and turns the signed height rule into a
 * pixel size.
 */
#include "vector/TextFont.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>

namespace quill {

namespace {

constexpr double pictureDotsPerInch = 96.0;
constexpr double pointsPerInch = 72.0;

QFont::StyleStrategy styleStrategy(FontQuality quality)
{
    switch (quality) {
    case FontQuality::Antialiased:
        return QFont::PreferAntialias;
    case FontQuality::NonAntialiased:
        return QFont::NoAntialias;
    default:
        return QFont::PreferDefault;
    }
}

} // namespace

std::int32_t fontHeightForPoints(int points)
{
    // For 12 points, 12 x 96 / 72 = 16, which is returned as -16.
    return -std::int32_t(std::lround(points * pictureDotsPerInch / pointsPerInch));
}

QFont toolkitFont(const FontDescription& description, std::int32_t height)
{
    QFont font(description.faceName.left(maxFaceNameLength));
    font.setStyleStrategy(styleStrategy(description.quality));
    // A weight of 0 or less means normal (400); any other weight is clamped to 1..1000.
    const int weight = description.weight <= 0 ? fontWeightNormal : std::clamp(description.weight, 1, 1000);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(description.italic);
    font.setUnderline(description.underline);
    font.setStrikeOut(description.strikeOut);
    // Negative heights give their magnitude as the pixel size, and 0 gives 1.
    if (height <= 0) {
        font.setPixelSize(std::max(-height, 1));
        return font;
    }
    // A cell height: the character height that gives a line (ascent plus descent) of that height.
    font.setPixelSize(height);
    // If height 20 measures a cell of 25 at pixel size 20, the size becomes lround(400 / 25) = 16.
    const double cell = QFontMetricsF(font).height();
    if (cell > 0.0)
        font.setPixelSize(std::max(int(std::lround(height * height / cell)), 1));
    return font;
}

} // namespace quill
