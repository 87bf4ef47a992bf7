// The whole view saved as OpenRaster: the merged image is the flattened stack, the thumbnail
// fits 256 x 256, and loading the file back gives the stack the view had.

#include "view/OpenRasterFile.h"

#include "document/Flatten.h"
#include "formats/PngBlock.h"
#include "formats/ora/OpenRaster.h"
#include "formats/ora/ZipArchive.h"
#include "pixels/Bitmap.h"
#include "view/LayerView.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace quill {
namespace {

// Writes x * 7 + y * 13 + seed, wrapped to 8 bits, into every byte index below getRowLen() of each
// row. A different seed per layer keeps the two layers' contents apart.
void fillNoise(Bitmap& picture, int seed)
{
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getRowLen(); ++x)
            picture.getScanLine(y)[x] = std::uint8_t(x * 7 + y * 13 + seed);
}

// Returns the whole file as a byte vector, which is the form ZipReader takes.
std::vector<std::uint8_t> fileBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

// Equal sizes, then the first width * 3 bytes of each row: any bytes past the 24-bit pixels and
// any alpha plane are not compared.
bool sameRgbRows(const Bitmap& a, const Bitmap& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp(a.getScanLine(y), b.getScanLine(y), std::size_t(a.getWidth()) * 3) != 0)
            return false;
    return true;
}

class OpenRasterFile : public ::testing::Test {
  protected:
    // The bottom layer is a 600 x 300 picture. The top layer is made current by layersAdd, and
    // carries an offset, a Screen operation, a transparency of 140 and one alpha value of 90 at
    // (3, 3). The tests check each of these after saving.
    void SetUp() override
    {
        Bitmap& bottom = view_.stack().at(0).getBitmap();
        bottom.allocate(600, 300, PixelFormat::Rgb24);
        fillNoise(bottom, 1);
        view_.layersAdd();
        Layer& top = view_.stack().currentLayer();
        top.getBitmap().allocate(50, 40, PixelFormat::Rgb24);
        fillNoise(top.getBitmap(), 2);
        top.getBitmap().setAlpha(3, 3, 90);
        // Starting 20 pixels left of the bottom layer, which begins at 0 and is 600 wide, makes
        // the flattened picture span -20..600, so it is 620 pixels wide.
        top.originX = -20; // widens the flattened picture to the left
        top.originY = 10;
        top.operation = BlendOp::Screen;
        top.transparency = 140;
    }
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    LayerView view_;
    QTemporaryDir dir_;
};

TEST_F(OpenRasterFile, MergedImageIsTheFlattenedStackAndTheThumbnailFits)
{
    saveStackAsOpenRaster(view_, path("stack.ora"));
    const std::vector<std::uint8_t> bytes = fileBytes(path("stack.ora"));
    const ZipReader archive(bytes);
    Bitmap merged, thumbnail;
    readPngBlock(archive.read(*archive.find("mergedimage.png"), 1u << 30), merged, PngPixels::Converted);
    readPngBlock(archive.read(*archive.find("Thumbnails/thumbnail.png"), 1u << 30), thumbnail, PngPixels::Converted);
    const auto flattened = flattenLayers(view_.stack());
    // The height of 123 follows from fitting 620 x 300 into 256 x 256: 300 * 256 / 620 is about
    // 123.9, truncated.
    EXPECT_EQ(flattened->getWidth(), 620);
    EXPECT_TRUE(sameRgbRows(*flattened, merged));
    EXPECT_EQ(thumbnail.getWidth(), 256);
    EXPECT_EQ(thumbnail.getHeight(), 123);
}

TEST_F(OpenRasterFile, LoadingGivesTheStackBack)
{
    saveStackAsOpenRaster(view_, path("stack.ora"));
    LayerView loaded;
    // Loading a file this code wrote is expected to return an empty list.
    EXPECT_TRUE(loadStackFromOpenRaster(loaded, path("stack.ora")).empty());
    ASSERT_EQ(loaded.stack().count(), 2);
    // The top layer was current when saved, and it is current again after loading.
    EXPECT_EQ(loaded.stack().current(), 1);
    const Layer& top = loaded.stack().at(1);
    EXPECT_EQ(top.originX, -20);
    EXPECT_EQ(top.originY, 10);
    EXPECT_EQ(top.operation, BlendOp::Screen);
    EXPECT_EQ(top.transparency, 140);
    EXPECT_EQ(top.getBitmap().getAlphaChannelIfAny()->getScanLine(3)[3], 90);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(sameRgbRows(view_.stack().at(i).getBitmap(), loaded.stack().at(i).getBitmap())) << i;
}

TEST_F(OpenRasterFile, DamagedFileLeavesTheStackAlone)
{
    QFile damaged(path("damaged.ora"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The bytes begin like a zip entry but are no archive. Loading must throw OpenRasterError and
    // keep the two-layer stack with its 600-wide bottom.
    damaged.write("PK\x03\x04 not really an archive");
    damaged.close();
    EXPECT_THROW(loadStackFromOpenRaster(view_, path("damaged.ora")), OpenRasterError);
    EXPECT_EQ(view_.stack().count(), 2);
    EXPECT_EQ(view_.stack().at(0).getBitmap().getWidth(), 600);
}

} // namespace
} // namespace quill
