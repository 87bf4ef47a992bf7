#include <QColor>

#include <gtest/gtest.h>

#include "app/LayerThumbnail.h"
#include "pixels/Bitmap.h"

namespace quill {
namespace {

constexpr QSize bounds(96, 72);

struct FitCase {
    int width;
    int height;
    QSize expected;
};

// The picture fills the bounds along its longer side; the other side is truncated, never below 1.
class ThumbnailFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ThumbnailFit, KeepsAspectInsideBounds)
{
    const FitCase c = GetParam();
    Bitmap picture(c.width, c.height, PixelFormat::Rgb24);
    picture.fill(double(makeColor(10, 20, 30)));
    const QImage thumbnail = makeLayerThumbnail(picture, bounds);
    EXPECT_EQ(thumbnail.size(), c.expected);
    EXPECT_EQ(thumbnail.pixel(thumbnail.width() - 1, thumbnail.height() - 1), qRgb(10, 20, 30));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ThumbnailFit,
                         ::testing::Values(FitCase{200, 100, QSize(96, 48)}, FitCase{100, 200, QSize(36, 72)},
                                           FitCase{96, 72, QSize(96, 72)}, FitCase{1, 1, QSize(72, 72)},
                                           FitCase{47, 33, QSize(96, 67)}, FitCase{5000, 1, QSize(96, 1)},
                                           FitCase{1, 5000, QSize(1, 72)}));

// Left half red, right half a grey level; the thumbnail keeps the halves apart.
TEST(LayerThumbnail, SamplesAcrossThePicture)
{
    Bitmap picture(200, 100, PixelFormat::Rgb24);
    picture.fill(double(makeColor(0, 0, 255)));
    picture.fillRect(0, 0, 99, 99, double(makeColor(255, 0, 0)));
    const QImage thumbnail = makeLayerThumbnail(picture, bounds);
    EXPECT_EQ(thumbnail.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(thumbnail.pixel(47, 47), qRgb(255, 0, 0));
    EXPECT_EQ(thumbnail.pixel(48, 0), qRgb(0, 0, 255));
    EXPECT_EQ(thumbnail.pixel(95, 47), qRgb(0, 0, 255));
}

TEST(LayerThumbnail, GreyPicturesShowTheirLevels)
{
    Bitmap picture(4, 4, PixelFormat::Gray8);
    picture.fill(200.0);
    EXPECT_EQ(makeLayerThumbnail(picture, bounds).pixel(10, 10), qRgb(200, 200, 200));
}

// Where the alpha plane is 0 the grid's grey shows through; an opaque pixel is mixed by 256ths, so
// full intensity may come out one below 255.
TEST(LayerThumbnail, TransparentPixelsShowGrey)
{
    Bitmap picture(2, 1, PixelFormat::Rgb24);
    picture.fill(double(makeColor(255, 255, 0)));
    picture.setAlpha(1, 0, 0);
    const QImage thumbnail = makeLayerThumbnail(picture, bounds);
    ASSERT_EQ(thumbnail.size(), QSize(96, 48));
    const QRgb opaque = thumbnail.pixel(10, 10);
    EXPECT_GE(qRed(opaque), 254);
    EXPECT_GE(qGreen(opaque), 254);
    EXPECT_EQ(qBlue(opaque), 0);
    EXPECT_EQ(thumbnail.pixel(80, 10), thumbnailBackground);
}

// On a scaled screen each side is the logical fit times the ratio, rounded as the toolkit rounds
// an icon's size, and the image carries the ratio, so the grid draws it 1:1 on the device.
TEST(LayerThumbnail, RenderedAtTheDevicePixelRatio)
{
    struct Case {
        double ratio;
        int width, height;
        QSize expected;
    };
    const Case cases[] = {{2.0, 200, 100, QSize(192, 96)}, {1.5, 200, 100, QSize(144, 72)},
                          {1.5, 47, 33, QSize(144, 101)},  {1.25, 100, 200, QSize(45, 90)},
                          {2.0, 5000, 1, QSize(192, 2)},   {0.0, 200, 100, QSize(96, 48)}};
    for (const Case& c : cases) {
        Bitmap picture(c.width, c.height, PixelFormat::Rgb24);
        picture.fill(0.0);
        const QImage thumbnail = makeLayerThumbnail(picture, bounds, c.ratio);
        EXPECT_EQ(thumbnail.size(), c.expected) << c.ratio << " " << c.width << "x" << c.height;
        EXPECT_EQ(thumbnail.devicePixelRatio(), c.ratio > 0 ? c.ratio : 1.0);
    }
    // A one-pixel checkerboard as large as the bounds: every picture pixel is 2 x 2 device pixels.
    Bitmap checker(96, 72, PixelFormat::Rgb24);
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 96; ++x)
            checker.fillRect(x, y, x, y, (x + y) % 2 ? 0.0 : double(makeColor(255, 255, 255)));
    const QImage crisp = makeLayerThumbnail(checker, bounds, 2.0);
    int wrong = 0;
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 192; ++x)
            wrong += crisp.pixel(x, y) != ((x / 2 + y / 2) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    EXPECT_EQ(wrong, 0);
}

TEST(LayerThumbnail, EmptyPictureGivesNullImage)
{
    Bitmap picture;
    EXPECT_TRUE(makeLayerThumbnail(picture, bounds).isNull());
}

} // namespace
} // namespace quill
