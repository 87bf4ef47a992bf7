#include "vector/VectorView.h"

#include "pixels/Bitmap.h"
#include "vector/TextFont.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <stdexcept>

namespace quill {
namespace {

constexpr Color groundColor = makeColor(230, 225, 220);
constexpr Color red = makeColor(255, 0, 0);

FontDescription bigFont()
{
    FontDescription font;
    font.faceName = QStringLiteral("Arial");
    font.height = -40;
    return font;
}

// A view whose layer 0 is a 24-bit picture of one colour.
class TextScene {
  public:
    TextScene(int width, int height, Color fill = groundColor)
    {
        Bitmap& picture = view.stack().at(0).getBitmap();
        picture.allocate(width, height, PixelFormat::Rgb24);
        picture.fill(double(fill));
        view.update();
        before = picture.getPlatformBitmap()->copy();
    }

    QImage& picture() { return *view.getWorkBitmap().getPlatformBitmap(); }

    // Describes a text object through the template in the order the text layer command uses,
    // then adds it.
    void addText(const QRect& box, const QString& text, Color color, bool shadow = false,
                 const FontDescription& font = bigFont())
    {
        const int t = VectorView::templateIndex;
        view.setObjKind(t, ObjectKind::Text);
        view.setObjLeft(t, box.left());
        view.setObjHeight(t, box.height());
        view.setObjWidth(t, box.width());
        view.setObjTop(t, box.top());
        view.setObjText(t, text);
        view.setObjTransparency(t, 255);
        view.setObjBrushStyle(t, BrushStyle::Clear);
        view.setObjPenStyle(t, PenStyle::Clear);
        view.setObjFont(t, ColoredFont{font, color});
        view.getObjSoftShadow(t).enabled = shadow;
        view.setObjGraphicRender(shadow);
        view.addNewObject();
    }

    VectorView view;
    QImage before;
};

// Where the text's glyphs fall: its coverage drawn on its own, white on black, placed as the
// placement rule says for left-aligned text at angle 0 (the line centred on the box's height) and
// clipped to the box without its last row and column.
QImage glyphCoverage(QSize size, const QRect& box, const QString& text,
                     const FontDescription& font = bigFont())
{
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter painter(&mask);
    const QFont qfont = toolkitFont(font, font.height);
    const QFontMetrics metrics(qfont, &mask);
    const int dy = ((box.height() - 1) - metrics.height()) / 2;
    painter.setClipRect(QRect(box.left(), box.top(), box.width() - 1, box.height() - 1));
    painter.setFont(qfont);
    painter.setPen(Qt::white);
    painter.drawText(QPoint(box.left(), box.top() + dy + metrics.ascent()), text);
    return mask;
}

int coverage(const QImage& mask, int x, int y)
{
    return qGray(mask.pixel(x, y));
}

// Whether some pixel within `reach` of (x, y) has coverage.
bool nearCoverage(const QImage& mask, int x, int y, int reach)
{
    for (int v = std::max(y - reach, 0); v <= std::min(y + reach, mask.height() - 1); ++v)
        for (int u = std::max(x - reach, 0); u <= std::min(x + reach, mask.width() - 1); ++u)
            if (coverage(mask, u, v) > 0)
                return true;
    return false;
}

QRgb rgbOf(Color c)
{
    return qRgb(colorRed(c), colorGreen(c), colorBlue(c));
}

// Drawing through an alpha plane divides by 256, so full cover can come out one below the colour.
bool isTextColour(QRgb pixel, Color text)
{
    return std::abs(qRed(pixel) - colorRed(text)) <= 1 && std::abs(qGreen(pixel) - colorGreen(text)) <= 1 &&
           std::abs(qBlue(pixel) - colorBlue(text)) <= 1;
}

// --- Object record and template ---------------------------------------------------------------

class CountingVectorView : public VectorView {
  public:
    void update() override
    {
        ++updates;
        VectorView::update();
    }
    int updates = 0;
};

TEST(VectorObjects, TemplateSettersDoNotRepaintObjectSettersDo)
{
    CountingVectorView view;
    const int t = VectorView::templateIndex;
    view.updates = 0;
    view.setObjLeft(t, 5);
    view.setObjWidth(t, 20);
    view.setObjTop(t, 7);
    view.setObjHeight(t, 3);
    EXPECT_EQ(view.updates, 0);
    const VectorObject& shape = view.getObject(t);
    EXPECT_EQ((QRect(QPoint(shape.left, shape.top), QPoint(shape.right, shape.bottom))), QRect(5, 7, 20, 3));

    const int index = view.addNewObject();
    EXPECT_EQ(index, 0);
    view.updates = 0;
    view.setObjLeft(index, 10);
    EXPECT_EQ(view.updates, 1);
    EXPECT_EQ(view.getObject(index).left, 10);
    EXPECT_EQ(view.getObject(index).right, 29) << "moving keeps the width";
    EXPECT_EQ(view.getObject(t).left, 5) << "the object is a copy of the template";
    EXPECT_THROW(view.setObjLeft(1, 0), std::out_of_range);
    EXPECT_THROW(view.getObject(-2), std::out_of_range);
}

TEST(VectorObjects, TextLosesCarriageReturnsAndFontSetsThePenColour)
{
    VectorView view;
    const int t = VectorView::templateIndex;
    view.setObjText(t, QStringLiteral("\rline one\r\nline two\r"));
    EXPECT_EQ(view.getObject(t).text, QStringLiteral("line one\nline two"));

    view.setObjPenColor(t, red);
    FontDescription font = bigFont();
    font.faceName = QString(40, QLatin1Char('F'));
    font.weight = fontWeightBold;
    font.italic = true;
    view.setObjFont(t, ColoredFont{font, makeColor(0, 0, 255)});
    const VectorObject& o = view.getObject(t);
    EXPECT_EQ(o.penColor, makeColor(0, 0, 255));
    ASSERT_TRUE(o.font.has_value());
    EXPECT_EQ(o.font->faceName.size(), maxFaceNameLength);
    EXPECT_EQ(o.font->weight, fontWeightBold);
    EXPECT_TRUE(o.font->italic);
    EXPECT_EQ(o.font->height, -40);
}

TEST(VectorObjects, RemoveAllObjectsKeepsTheTemplateAndTells)
{
    VectorView view;
    int changes = 0;
    view.onVectorChange = [&](VectorView&) { ++changes; };
    view.setObjText(VectorView::templateIndex, QStringLiteral("kept"));
    view.addNewObject();
    view.addNewObject();
    EXPECT_EQ(view.getObjectsCount(), 2);
    view.removeAllObjects();
    EXPECT_EQ(view.getObjectsCount(), 0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view.getObject(VectorView::templateIndex).text, QStringLiteral("kept"));
}

// --- Drawing into the picture -------------------------------------------------------------------

// Plain path: the text goes straight into the picture; every pixel the glyphs do not touch keeps
// its colour exactly, and the picture stays as drawn when the object is removed.
TEST(TextDrawing, PlainPathChangesOnlyTheGlyphs)
{
    TextScene scene(120, 60);
    const QRect box(10, 5, 91, 50);
    scene.addText(box, QStringLiteral("Hg"), red);
    scene.view.copyObjectsToBack(false);
    EXPECT_EQ(scene.view.getObjectWorkBitmap(), nullptr);

    const QImage mask = glyphCoverage(scene.picture().size(), box, QStringLiteral("Hg"));
    int inked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            const QRgb now = scene.picture().pixel(x, y);
            if (coverage(mask, x, y) == 0) {
                ASSERT_EQ(now, scene.before.pixel(x, y)) << x << "," << y;
            } else if (coverage(mask, x, y) == 255) {
                ASSERT_EQ(now, rgbOf(red)) << x << "," << y;
            }
            inked += now != scene.before.pixel(x, y);
        }
    EXPECT_GT(inked, 100);

    const QImage drawn = scene.picture().copy();
    scene.view.removeAllObjects();
    EXPECT_EQ(scene.view.getObjectsCount(), 0);
    EXPECT_EQ(scene.picture(), drawn);
}

// A box lower than the text line cuts the line at the box's top and bottom.
TEST(TextDrawing, LowBoxClipsTheLine)
{
    TextScene scene(120, 40);
    const QRect box(10, 14, 91, 12); // rows 14 to 25; the last row is not drawn
    scene.addText(box, QStringLiteral("HH"), red);
    scene.view.copyObjectsToBack(false);
    bool inkInTopRow = false, inkInBottomRow = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            if (scene.picture().pixel(x, y) == scene.before.pixel(x, y))
                continue;
            ASSERT_TRUE(y >= 14 && y <= 24 && x >= 10 && x < 100) << x << "," << y;
            inkInTopRow |= y == 14;
            inkInBottomRow |= y == 24;
        }
    EXPECT_TRUE(inkInTopRow && inkInBottomRow);
}

// Antialiased: drawn at twice the size in the work buffer and reduced; nothing beyond one
// picture pixel outside the box changes, the ink lies where the glyphs are, and the inside of a
// stem has the text colour exactly. The graphic render option comes back as it was.
TEST(TextDrawing, AntialiasedPathWorksAtTwiceTheSize)
{
    TextScene scene(121, 61);
    const QRect box(10, 5, 91, 50);
    scene.addText(box, QStringLiteral("Hg"), red);
    scene.view.copyObjectsToBack(true);
    ASSERT_NE(scene.view.getObjectWorkBitmap(), nullptr);
    EXPECT_EQ(scene.view.getObjectWorkBitmap()->getWidth(), 242);
    EXPECT_EQ(scene.view.getObjectWorkBitmap()->getHeight(), 122);
    EXPECT_FALSE(scene.view.getObjGraphicRender());

    const QImage mask = glyphCoverage(scene.picture().size(), box, QStringLiteral("Hg"));
    const QRect reach = box.adjusted(-1, -1, 1, 1);
    int inked = 0, textColoured = 0;
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 121; ++x) {
            const QRgb now = scene.picture().pixel(x, y);
            if (now == scene.before.pixel(x, y))
                continue;
            ASSERT_TRUE(reach.contains(x, y)) << x << "," << y;
            ASSERT_TRUE(nearCoverage(mask, x, y, 2)) << x << "," << y;
            ++inked;
            textColoured += isTextColour(now, red);
        }
    EXPECT_GT(inked, 100);
    EXPECT_GT(textColoured, 20);
}

// Soft shadow (radius 3, no antialiasing): a dark halo around the glyphs, the glyphs in the text
// colour, nothing changed beyond the box grown by the outline width and the 15-pixel margin.
TEST(TextDrawing, ShadowDrawsADarkHalo)
{
    TextScene scene(160, 100);
    const QRect box(30, 25, 100, 50);
    scene.addText(box, QStringLiteral("Hg"), red, true);
    scene.view.copyObjectsToBack(false);
    EXPECT_EQ(scene.view.getObjectWorkBitmap()->getWidth(), 160);

    const QImage mask = glyphCoverage(scene.picture().size(), box, QStringLiteral("Hg"));
    const QRect grown = box.adjusted(-16, -16, 16, 16);
    const int groundSum = colorRed(groundColor) + colorGreen(groundColor) + colorBlue(groundColor);
    int halo = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) {
            const QRgb now = scene.picture().pixel(x, y);
            if (!grown.contains(x, y)) {
                ASSERT_EQ(now, scene.before.pixel(x, y)) << x << "," << y;
            } else if (coverage(mask, x, y) == 255) {
                ASSERT_TRUE(isTextColour(now, red)) << x << "," << y;
            } else if (coverage(mask, x, y) == 0 && nearCoverage(mask, x, y, 2)) {
                const int sum = qRed(now) + qGreen(now) + qBlue(now);
                ASSERT_LT(sum, groundSum) << x << "," << y;
                halo += sum < groundSum - 100;
            }
        }
    EXPECT_GT(halo, 100);
}

// The same object drawn through a work buffer that an earlier object used gives the same pixels
// as in a fresh view: nothing of the earlier drawing shows at the glyph edges.
TEST(TextDrawing, WorkBufferKeepsNothingFromEarlierObjects)
{
    const QRect box(10, 10, 100, 50);
    TextScene used(130, 80, colorWhite);
    used.addText(box, QStringLiteral("Hg"), makeColor(0, 0, 255), true);
    used.view.copyObjectsToBack(false);
    used.view.removeAllObjects();
    used.view.getWorkBitmap().fill(double(colorWhite));
    used.addText(box.translated(3, 2), QStringLiteral("Hg"), makeColor(255, 255, 0), true);
    used.view.copyObjectsToBack(false);

    TextScene fresh(130, 80, colorWhite);
    fresh.addText(box.translated(3, 2), QStringLiteral("Hg"), makeColor(255, 255, 0), true);
    fresh.view.copyObjectsToBack(false);
    EXPECT_EQ(used.picture(), fresh.picture());
}

// A picture that is not 24-bit is drawn through a 24-bit copy; its alpha plane stays as it was.
TEST(TextDrawing, OtherPixelFormatsKeepTheirFormatAndAlpha)
{
    VectorView view;
    Bitmap& picture = view.stack().at(0).getBitmap();
    picture.allocate(120, 60, PixelFormat::Gray8);
    picture.fill(200);
    Bitmap& alpha = picture.getAlphaChannel();
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            alpha.getScanLine(y)[x] = std::uint8_t(x + y);
    view.update();
    const QRect box(10, 5, 91, 50);
    const int t = VectorView::templateIndex;
    view.setObjKind(t, ObjectKind::Text);
    view.setObjLeft(t, box.left());
    view.setObjTop(t, box.top());
    view.setObjWidth(t, box.width());
    view.setObjHeight(t, box.height());
    view.setObjText(t, QStringLiteral("Hg"));
    view.setObjPenStyle(t, PenStyle::Clear);
    view.setObjFont(t, ColoredFont{bigFont(), 0});
    view.addNewObject();
    view.copyObjectsToBack(true);

    EXPECT_EQ(picture.getPixelFormat(), PixelFormat::Gray8);
    int darker = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            ASSERT_EQ(picture.getAlphaChannel().getScanLine(y)[x], std::uint8_t(x + y));
            darker += picture.getScanLine(y)[x] < 200;
        }
    EXPECT_GT(darker, 100);
}

} // namespace
} // namespace quill
