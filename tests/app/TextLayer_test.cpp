#include "app/TextLayer.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

struct HeightCase {
    std::int32_t fontSize;
    std::int32_t lineHeight;
    std::int32_t pictureHeight;
};

// The picture is the point size plus 10 high while the box below its last 5 rows holds the line
// (line height up to the point size plus 4); a taller line takes its own height plus 10.
TEST(TextLayerHeight, PointSizeUnlessTheLineWouldBeCut)
{
    for (const HeightCase c : {HeightCase{8, 12, 18}, HeightCase{7, 10, 17}, HeightCase{8, 13, 23},
                               HeightCase{9, 14, 24}, HeightCase{72, 107, 117}, HeightCase{100, 30, 110}}) {
        EXPECT_EQ(textLayerHeight(c.fontSize, c.lineHeight), c.pictureHeight)
            << c.fontSize << " points, line " << c.lineHeight;
    }
}

// Bold and italic map to the font's weight and slant; the size becomes a character height in
// pixels at 96 per inch.
TEST(TextLayerFont, RequestBecomesAPixelFont)
{
    TextLayerRequest request;
    request.fontName = QStringLiteral("DejaVu Sans");
    request.fontSize = 72;
    request.color = makeColor(1, 2, 3);
    request.fontStyle = {FontStyle::Bold, FontStyle::StrikeOut};
    const ColoredFont font = textLayerFont(request);
    EXPECT_EQ(font.description.faceName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(font.description.height, -96);
    EXPECT_EQ(font.description.weight, fontWeightBold);
    EXPECT_FALSE(font.description.italic);
    EXPECT_FALSE(font.description.underline);
    EXPECT_TRUE(font.description.strikeOut);
    EXPECT_EQ(font.color, makeColor(1, 2, 3));
    request.fontSize = 8;
    EXPECT_EQ(textLayerFont(request).description.height, -11);
}

} // namespace
} // namespace quill
