// Objects drawn with their alpha make a layer of their own: composed over any ground, that layer
// shows what drawing the objects onto the ground shows, and its alpha keeps the shadow's softness.

#include "vector/CoverageCompose.h"

#include "pixels/Bitmap.h"
#include "vector/VectorView.h"

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <cstdlib>

namespace quill {
namespace {

struct Pixel {
    std::array<int, 3> bgr;
    int alpha;
};

// A 24-bit picture of the given pixels in one row, with its alpha plane.
std::unique_ptr<Bitmap> rowOf(std::initializer_list<Pixel> pixels)
{
    auto picture = std::make_unique<Bitmap>(int(pixels.size()), 1, PixelFormat::Rgb24);
    int x = 0;
    for (const Pixel& p : pixels) {
        for (int c = 0; c < 3; ++c)
            picture->getScanLine(0)[3 * x + c] = std::uint8_t(p.bgr[std::size_t(c)]);
        picture->setAlpha(x, 0, p.alpha);
        ++x;
    }
    return picture;
}

Pixel pixelAt(Bitmap& picture, int x)
{
    const std::uint8_t* row = picture.getScanLine(0);
    return {{row[3 * x], row[3 * x + 1], row[3 * x + 2]}, picture.getAlpha(x, 0)};
}

TEST(CoverageCompose, StraightAlphaLaidOverTheTarget)
{
    const struct {
        const char* what;
        Pixel ink, below, expected;
    } cases[] = {
        {"onto transparent: the ink exactly", {{10, 200, 30}, 77}, {{255, 255, 255}, 0}, {{10, 200, 30}, 77}},
        {"opaque ink hides the target", {{10, 200, 30}, 255}, {{1, 2, 3}, 200}, {{10, 200, 30}, 255}},
        {"no ink leaves the target", {{10, 200, 30}, 0}, {{1, 2, 3}, 200}, {{1, 2, 3}, 200}},
        // Alpha 128 + 128 x 127 / 255 = 191.75; colour (200 x 128 x 255 + 0) / (191.75 x 255).
        {"half over half", {{200, 200, 200}, 128}, {{0, 0, 100}, 128}, {{134, 134, 167}, 192}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto work = rowOf({c.ink});
        auto target = rowOf({c.below});
        composeCoverage(*work, {0, 0, 0, 0}, 1, *target);
        const Pixel got = pixelAt(*target, 0);
        EXPECT_EQ(got.bgr, c.expected.bgr);
        EXPECT_EQ(got.alpha, c.expected.alpha);
    }
}

// At twice the size a block's alpha is its mean, and its colour weighs each pixel by its alpha: a
// transparent pixel lends nothing, so red ink next to nothing stays red.
TEST(CoverageCompose, BlocksWeighColourByAlpha)
{
    auto work = std::make_unique<Bitmap>(2, 2, PixelFormat::Rgb24);
    const Pixel block[4] = {{{0, 0, 255}, 255}, {{255, 0, 0}, 0}, {{0, 0, 0}, 128}, {{0, 0, 255}, 0}};
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c)
            work->getScanLine(i / 2)[3 * (i % 2) + c] = std::uint8_t(block[i].bgr[std::size_t(c)]);
        work->setAlpha(i % 2, i / 2, block[i].alpha);
    }
    auto target = rowOf({{{9, 9, 9}, 0}});
    composeCoverage(*work, {0, 0, 1, 1}, 2, *target);
    const Pixel got = pixelAt(*target, 0);
    EXPECT_EQ(got.alpha, 96); // 383 / 4
    EXPECT_EQ(got.bgr, (std::array<int, 3>{0, 0, 170})); // 255 x 255 / 383
}

// White text with a shadow, antialiasing off: drawn with alpha onto a transparent layer and
// composed over a ground by its alpha, it matches the text drawn onto that ground (both divide
// differently, so within a level or two), and where it is transparent the ground was untouched.
TEST(CoverageCompose, TransparentTextLayerComposesLikeTextOnTheGround)
{
    constexpr int width = 150, height = 70;
    constexpr Color ground = makeColor(90, 140, 200);
    const auto describe = [](VectorView& view) {
        const int t = VectorView::templateIndex;
        view.setObjKind(t, ObjectKind::Text);
        view.setObjLeft(t, 20);
        view.setObjHeight(t, 40);
        view.setObjWidth(t, 110);
        view.setObjTop(t, 15);
        view.setObjText(t, QStringLiteral("Soft"));
        view.setObjBrushStyle(t, BrushStyle::Clear);
        view.setObjPenStyle(t, PenStyle::Clear);
        FontDescription font;
        font.faceName = QStringLiteral("Arial");
        font.height = -30;
        view.setObjFont(t, ColoredFont{font, makeColor(255, 255, 255)});
        view.getObjSoftShadow(t).enabled = true;
        view.setObjGraphicRender(true);
        view.addNewObject();
    };

    VectorView onGround;
    Bitmap& drawn = onGround.getWorkBitmap();
    drawn.allocate(width, height, PixelFormat::Rgb24);
    drawn.fill(double(ground));
    describe(onGround);
    onGround.copyObjectsToBack(false);

    VectorView alone;
    Bitmap& layer = alone.getWorkBitmap();
    layer.allocate(width, height, PixelFormat::Rgb24);
    layer.fill(0);
    layer.getAlphaChannel().fill(0);
    describe(alone);
    alone.copyObjectsToBackWithAlpha(false);

    const int groundBgr[3] = {colorBlue(ground), colorGreen(ground), colorRed(ground)};
    int inked = 0, soft = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int a = layer.getAlpha(x, y);
            inked += a > 0;
            soft += a > 0 && a < 200;
            for (int c = 0; c < 3; ++c) {
                const int colour = layer.getScanLine(y)[3 * x + c];
                const int composed = (colour * a + groundBgr[c] * (255 - a) + 127) / 255;
                const int expected = drawn.getScanLine(y)[3 * x + c];
                ASSERT_LE(std::abs(composed - expected), 2) << x << "," << y << " channel " << c;
                if (a == 0) {
                    ASSERT_EQ(expected, groundBgr[c]) << x << "," << y;
                }
            }
        }
    }
    EXPECT_GT(inked, 1000);
    EXPECT_GT(soft, 300) << "the shadow fades out in the alpha";
}

} // namespace
} // namespace quill
