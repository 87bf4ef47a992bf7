/*
 * Checks where a Bitmap keeps its pixels: in memory, in an unlinked temporary file mapped in
 * bands, or in a toolkit QImage. A minimum file size decides between memory and file on each
 * allocation. It is either a process-wide default read at construction or a value set on the
 * buffer. The fixture puts that default and the temp folder back after each test. Further cases
 * cover moving pixels between locations, swapping storage without copying, the formats a platform
 * bitmap accepts and the errors for the rest, wrapping a QImage that the application may change,
 * and assigning from other buffers and images.
 */
#include "BitmapPattern_test.h"

#include "pixels/Bitmap.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

namespace quill {
namespace {

using testing::patternByte;
using testing::pixelBytes;
using testing::writePattern;

// Restores the process-wide settings a test changes.
class BitmapLocation : public ::testing::Test {
  protected:
    void TearDown() override
    {
        // Both settings are process-wide, so -1 and an empty folder are passed to keep one test's
        // values out of the next.
        Bitmap::setDefaultMinFileSize(-1);
        Bitmap::setTempFolder({});
    }
};

TEST_F(BitmapLocation, DefaultMinFileSizeIsTakenAtConstruction)
{
    Bitmap automatic;
    // With no default set, construction picks some positive threshold of its own.
    EXPECT_GT(automatic.getMinFileSize(), 0);
    Bitmap::setDefaultMinFileSize(1000);
    Bitmap set;
    EXPECT_EQ(set.getMinFileSize(), 1000);
    // A buffer built before the change keeps the value it took at construction.
    EXPECT_NE(automatic.getMinFileSize(), 1000);
}

TEST_F(BitmapLocation, AllocationSwitchesBetweenMemoryAndFileAtTheThreshold)
{
    Bitmap bitmap;
    bitmap.setMinFileSize(48 * 33);                  // a 47 x 33 Gray8 picture exactly
    EXPECT_EQ(bitmap.getLocation(), Location::File); // where a new buffer starts
    // At exactly the threshold a buffer stays where it is.
    const std::pair<int, Location> steps[] = {{33, Location::File},   {32, Location::Memory},
                                              {33, Location::Memory}, {34, Location::File},
                                              {33, Location::File},   {32, Location::Memory}};
    // Rows of 47 Gray8 pixels take 48 bytes, so the heights give 1536, 1584 and 1632 bytes against
    // a threshold of 1584: 32 rows go to memory, 34 rows go to a file, and 33 rows stay wherever
    // the buffer already is.
    for (const auto& [height, location] : steps) {
        bitmap.allocate(47, height, PixelFormat::Gray8);
        EXPECT_EQ(bitmap.getLocation(), location) << height;
    }
}

TEST_F(BitmapLocation, FileRowsReadBackWhatWasWritten)
{
    Bitmap::setDefaultMinFileSize(100);
    // Wide rows so that the picture spans several mapping bands.
    Bitmap bitmap(47001, 33, PixelFormat::Rgb24);
    ASSERT_EQ(bitmap.getLocation(), Location::File);
    // Only the first and last byte of each row are written, and in a row of over 141000 bytes they
    // lie far apart.
    const int rowLength = bitmap.getRowLen();
    for (int y = 0; y < 33; ++y) {
        std::uint8_t* row = bitmap.getScanLine(y);
        row[0] = patternByte(0, y);
        row[rowLength - 1] = patternByte(1, y);
    }
    // Reading in a jumbled order maps different parts of the file in turn, and each read must find
    // what was written through earlier mappings.
    for (int y : {32, 0, 17, 16, 31}) {
        const std::uint8_t* row = bitmap.getScanLine(y);
        EXPECT_EQ(row[0], patternByte(0, y));
        EXPECT_EQ(row[rowLength - 1], patternByte(1, y));
    }
    // getRow keeps several rows mapped at once.
    std::uint8_t* first = bitmap.getRow(0);
    std::uint8_t* last = bitmap.getRow(32);
    // A scan line read in between must not unmap the rows held by getRow, so the write through
    // first and the read through last still work.
    bitmap.getScanLine(16);
    first[5] = 11;
    EXPECT_EQ(last[0], patternByte(0, 32));
    // After freeRow releases the held rows, a fresh read finds the 11 written through the held
    // pointer.
    bitmap.freeRow(0);
    bitmap.freeRow(32);
    EXPECT_EQ(bitmap.getScanLine(0)[5], 11);
}

TEST_F(BitmapLocation, FillAssignAndAlphaWorkInFiles)
{
    Bitmap::setDefaultMinFileSize(100);
    Bitmap source(47, 33, PixelFormat::Rgb24);
    ASSERT_EQ(source.getLocation(), Location::File);
    writePattern(source);
    source.setAlpha(46, 32, 12);
    // The alpha plane follows its picture into a file.
    EXPECT_EQ(source.getAlphaChannel().getLocation(), Location::File);

    Bitmap copy;
    copy.assign(source); // file to file
    EXPECT_EQ(copy.getLocation(), Location::File);
    EXPECT_EQ(pixelBytes(copy), pixelBytes(source));
    EXPECT_EQ(copy.getAlpha(46, 32), 12);

    Bitmap memory;
    // A threshold of 2^30 bytes keeps this copy in memory whatever the source's location.
    memory.setMinFileSize(1 << 30);
    memory.assign(source);
    EXPECT_EQ(memory.getLocation(), Location::Memory);
    EXPECT_EQ(pixelBytes(memory), pixelBytes(source));

    copy.fill(makeColor(1, 2, 3));
    // Byte 2 of a pixel is the red one, and it holds the 1 of makeColor.
    EXPECT_EQ(copy.getScanLine(32)[46 * 3 + 2], 1);
    // With background 0, pixel (46, 32), whose alpha is 12, is blended toward black, and its red
    // drops from 1 to 0.
    copy.removeAlphaChannel(true, 0);
    EXPECT_EQ(copy.getScanLine(32)[46 * 3 + 2], 0); // 0 + floor(1 * 12 / 256)
}

TEST_F(BitmapLocation, MissingTempFolderFallsBackToMemory)
{
    Bitmap::setDefaultMinFileSize(100);
    QTemporaryDir dir;
    // The folder does not exist, so no file can be made and the buffer stays in memory, still
    // usable.
    Bitmap::setTempFolder((dir.path() + "/missing").toStdString());
    Bitmap bitmap(47, 33, PixelFormat::Rgb24);
    EXPECT_EQ(bitmap.getLocation(), Location::Memory);
    writePattern(bitmap);
    EXPECT_EQ(bitmap.getScanLine(32)[0], patternByte(0, 32));
}

TEST_F(BitmapLocation, TempFilesLiveInTheConfiguredFolderOnly)
{
    Bitmap::setDefaultMinFileSize(100);
    QTemporaryDir dir;
    Bitmap::setTempFolder(dir.path().toStdString());
    Bitmap bitmap(47, 33, PixelFormat::Rgb24);
    EXPECT_EQ(bitmap.getLocation(), Location::File);
    // The file is unlinked at once: nothing is left behind, even after a crash.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(BitmapLocation, SetLocationCarriesPixelsPaletteAndAlpha)
{
    Bitmap bitmap(47, 33, PixelFormat::Palette8);
    writePattern(bitmap);
    bitmap.setPalette(7, {7, 8, 9});
    bitmap.setAlpha(1, 2, 3);
    const auto before = pixelBytes(bitmap);
    // The same picture moves through every pair of locations, and pixels, palette entry 7 and
    // alpha must survive each move.
    for (Location location : {Location::File, Location::PlatformBitmap, Location::Memory,
                              Location::PlatformBitmap, Location::File}) {
        // A file request below the threshold is refused, as the end of this test shows, so 0 lets
        // it through and 2^30 is used otherwise.
        bitmap.setMinFileSize(location == Location::File ? 0 : 1 << 30);
        bitmap.setLocation(location);
        EXPECT_EQ(bitmap.getLocation(), location);
        EXPECT_EQ(bitmap.getPixelFormat(), PixelFormat::Palette8);
        EXPECT_EQ(pixelBytes(bitmap), before);
        EXPECT_EQ(bitmap.getPalette(7), (Rgb{7, 8, 9}));
        EXPECT_EQ(bitmap.getAlpha(1, 2), 3);
    }
    // Below minFileSize the size rule wins over a request for a file.
    bitmap.setMinFileSize(1 << 30);
    bitmap.setLocation(Location::Memory);
    bitmap.setLocation(Location::File);
    EXPECT_EQ(bitmap.getLocation(), Location::Memory);
}

// A swap moves rows, not bytes: each buffer ends with the other's picture (shape, palette, alpha
// plane, full flag, display settings) at the other's row addresses, except that two platform
// bitmaps keep their image objects, which whoever drew into them may hold.
TEST_F(BitmapLocation, SwapPictureExchangesStorageWithoutCopying)
{
    // The location is set before allocate so that the buffer is created there. The contrast is set
    // to the width so that each display setting can be traced to its buffer.
    const auto make = [](Location location, int width, PixelFormat format, bool alpha) {
        auto bitmap = std::make_unique<Bitmap>();
        bitmap->setMinFileSize(location == Location::File ? 0 : 1 << 30);
        bitmap->setLocation(location);
        bitmap->allocate(width, 9, format);
        writePattern(*bitmap);
        if (alpha)
            bitmap->setAlpha(1, 2, 3);
        bitmap->setContrast(width);
        return bitmap;
    };
    const std::pair<Location, Location> pairs[] = {{Location::Memory, Location::File},
                                                   {Location::PlatformBitmap, Location::PlatformBitmap},
                                                   {Location::PlatformBitmap, Location::Memory}};
    for (const auto& [locationA, locationB] : pairs) {
        SCOPED_TRACE(::testing::Message() << int(locationA) << " with " << int(locationB));
        auto a = make(locationA, 17, PixelFormat::Rgb24, true);
        auto b = make(locationB, 30, PixelFormat::Gray8, false);
        // Only b is marked full, so the flag must end up on a.
        b->setFull(true);
        const auto bytesA = pixelBytes(*a), bytesB = pixelBytes(*b);
        // First row addresses are taken before the swap, and each buffer must afterwards read from
        // the other's old rows, which proves no bytes were copied.
        const std::uint8_t* rowsA = a->getScanLine(0);
        const std::uint8_t* rowsB = b->getScanLine(0);
        const QImage* imageA = a->getPlatformBitmapIfAny();
        const bool bothPlatform = locationA == Location::PlatformBitmap && locationB == Location::PlatformBitmap;

        a->swapPicture(*b);
        EXPECT_EQ(a->getWidth(), 30);
        EXPECT_EQ(a->getPixelFormat(), PixelFormat::Gray8);
        EXPECT_EQ(pixelBytes(*a), bytesB);
        EXPECT_EQ(a->getScanLine(0), rowsB);
        EXPECT_FALSE(a->getHasAlphaChannel());
        EXPECT_TRUE(a->getFull());
        EXPECT_EQ(a->getContrast(), 30);
        EXPECT_EQ(b->getWidth(), 17);
        EXPECT_EQ(pixelBytes(*b), bytesA);
        EXPECT_EQ(b->getScanLine(0), rowsA);
        EXPECT_EQ(b->getAlpha(1, 2), 3);
        EXPECT_FALSE(b->getFull());
        EXPECT_EQ(b->getContrast(), 17);
        // Two platform bitmaps keep their own QImage objects, and a's object now has b's width of
        // 30. In the other pairs the locations change sides.
        if (bothPlatform) {
            EXPECT_EQ(a->getPlatformBitmapIfAny(), imageA);
            EXPECT_EQ(imageA->width(), 30);
        } else {
            EXPECT_EQ(a->getLocation(), locationB);
            EXPECT_EQ(b->getLocation(), locationA);
        }
    }
    Bitmap picture(4, 4, PixelFormat::Gray8);
    // A picture cannot swap with its own alpha plane.
    EXPECT_THROW(picture.swapPicture(picture.getAlphaChannel()), std::invalid_argument);
}

struct PlatformCase {
    // Format passed to allocate.
    PixelFormat requested;
    // Format the buffer reports afterwards; Gray16 comes back as Gray8.
    PixelFormat stored;
    // QImage format of the backing image.
    QImage::Format qtFormat;
};

class PlatformFormats : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformFormats, MapToTheToolkitFormats)
{
    const PlatformCase c = GetParam();
    Bitmap bitmap;
    bitmap.setLocation(Location::PlatformBitmap);
    bitmap.allocate(47, 33, c.requested);
    EXPECT_EQ(bitmap.getPixelFormat(), c.stored);
    ASSERT_NE(bitmap.getPlatformBitmapIfAny(), nullptr);
    EXPECT_EQ(bitmap.getPlatformBitmapIfAny()->format(), c.qtFormat);
    // The row length follows the stored format, so Gray16 gets the row length for 8 bits per
    // pixel.
    EXPECT_EQ(bitmap.getRowLen(), calcRowLength(47, bitsPerPixel(c.stored)));
    writePattern(bitmap);
    EXPECT_EQ(bitmap.getScanLine(32)[3], patternByte(3, 32));
}

INSTANTIATE_TEST_SUITE_P(
    Allowed, PlatformFormats,
    ::testing::Values(PlatformCase{PixelFormat::Gray1, PixelFormat::Gray1, QImage::Format_Mono},
                      PlatformCase{PixelFormat::Palette8, PixelFormat::Palette8, QImage::Format_Indexed8},
                      PlatformCase{PixelFormat::Gray8, PixelFormat::Gray8, QImage::Format_Grayscale8},
                      PlatformCase{PixelFormat::Gray16, PixelFormat::Gray8, QImage::Format_Grayscale8},
                      PlatformCase{PixelFormat::Rgb24, PixelFormat::Rgb24, QImage::Format_BGR888}));

TEST(PlatformBitmapErrors, FormatsWithoutAPlatformBitmapFailWithTheirName)
{
    // Each message names the format, so the whole text is compared.
    const std::pair<PixelFormat, const char*> cases[] = {
        {PixelFormat::Float32, "Float32 pixel format not allowed when Location=PlatformBitmap"},
        {PixelFormat::Cmyk, "Cmyk pixel format not allowed when Location=PlatformBitmap"},
        {PixelFormat::Rgb48, "Rgb48 pixel format not allowed when Location=PlatformBitmap"},
        {PixelFormat::CieLab, "CieLab pixel format not allowed when Location=PlatformBitmap"},
    };
    for (const auto& [format, message] : cases) {
        Bitmap bitmap;
        bitmap.setLocation(Location::PlatformBitmap);
        try {
            bitmap.allocate(4, 4, format);
            ADD_FAILURE() << message;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), message);
        }
        // Converting or moving a picture of that format fails the same way and keeps it intact.
        Bitmap rgb(4, 4, PixelFormat::Rgb24);
        rgb.setLocation(Location::PlatformBitmap);
        EXPECT_THROW(rgb.setPixelFormat(format), std::runtime_error);
        EXPECT_EQ(rgb.getPixelFormat(), PixelFormat::Rgb24);
        Bitmap memory(4, 4, format);
        EXPECT_THROW(memory.setLocation(Location::PlatformBitmap), std::runtime_error);
        EXPECT_EQ(memory.getLocation(), Location::Memory);
    }
}

TEST(PlatformBitmap, CanvasPaintingShowsInTheRows)
{
    Bitmap bitmap(47, 33, PixelFormat::Rgb24);
    bitmap.fill(0);
    {
        QPainter painter(bitmap.getCanvas());
        painter.fillRect(10, 5, 3, 2, QColor(255, 128, 1));
    }
    EXPECT_EQ(bitmap.getLocation(), Location::PlatformBitmap);
    // Pixel (12, 6) is the last column and row of the 3 x 2 rectangle at (10, 5), and row 7 lies
    // just below it, still 0. Rgb24 bytes run blue, green, red.
    const std::uint8_t* p = bitmap.getScanLine(6) + 12 * 3;
    EXPECT_EQ(p[0], 1);   // blue
    EXPECT_EQ(p[1], 128); // green
    EXPECT_EQ(p[2], 255); // red
    EXPECT_EQ(bitmap.getScanLine(7)[12 * 3 + 2], 0);
}

TEST(PlatformBitmap, WrappedImageIsReReadWhenTheApplicationChangesIt)
{
    QImage image(47, 33, QImage::Format_BGR888);
    image.fill(Qt::white);
    {
        Bitmap bitmap;
        bitmap.wrapPlatformBitmap(&image, true);
        EXPECT_TRUE(bitmap.getWrapsPlatformBitmap());
        EXPECT_EQ(bitmap.getLocation(), Location::PlatformBitmap);
        EXPECT_EQ(bitmap.getWidth(), 47);
        EXPECT_EQ(bitmap.getPixelFormat(), PixelFormat::Rgb24);
        bitmap.setAlpha(0, 0, 4);

        // Replacing the application's image under the buffer is seen on the next call. Twenty
        // one-bit pixels need 3 bytes, held in a 4-byte row, and the alpha plane follows to width
        // 20 while keeping its value at (0, 0).
        image = QImage(20, 10, QImage::Format_Mono);
        EXPECT_EQ(bitmap.getWidth(), 20);
        EXPECT_EQ(bitmap.getPixelFormat(), PixelFormat::Gray1);
        EXPECT_EQ(bitmap.getRowLen(), 4);
        EXPECT_EQ(bitmap.getAlphaChannel().getWidth(), 20);
        EXPECT_EQ(bitmap.getAlpha(0, 0), 4);

        // A format of the toolkit's own is turned into the 24-bit one.
        image = QImage(5, 6, QImage::Format_ARGB32);
        image.fill(QColor(10, 20, 30));
        EXPECT_EQ(bitmap.getPixelFormat(), PixelFormat::Rgb24);
        // Pixel 4 of row 5 is the image's last pixel, and its first byte is the blue 30.
        EXPECT_EQ(bitmap.getScanLine(5)[4 * 3], 30);

        // allocate reshapes the wrapped image in place.
        bitmap.allocate(8, 9, PixelFormat::Gray8);
        EXPECT_EQ(image.width(), 8);
        EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
    }
    // The wrapping buffer is gone; the image it did not own is intact.
    EXPECT_EQ(image.height(), 9);
}

// Reading rows leaves an image shared with another one shared (threads read them at once);
// writing through a row first gives the buffer an image of its own, so the other copy keeps its
// pixels.
TEST(PlatformBitmap, ReadingSharesTheImageAndWritingDetachesIt)
{
    QImage image(6, 4, QImage::Format_BGR888);
    image.fill(Qt::white);
    Bitmap bitmap;
    // The buffer wraps its own QImage copy, which shares pixel data with image until either one is
    // written.
    bitmap.wrapPlatformBitmap(std::make_unique<QImage>(image), true);
    const Bitmap& reader = bitmap;
    // A read through a const reference returns image's own row address, so the data is still
    // shared.
    EXPECT_EQ(reader.getScanLine(2), image.constScanLine(2));

    // Writing through a non-const row detaches first, so the 7 shows in the buffer while image
    // keeps 255 from the white fill.
    bitmap.getScanLine(2)[0] = 7;
    EXPECT_EQ(reader.getScanLine(2)[0], 7);
    EXPECT_EQ(image.constScanLine(2)[0], 255);
}

TEST(PlatformBitmap, SetWidthResizesInPlaceAndAssignKeepsTheLocation)
{
    Bitmap bitmap(47, 33, PixelFormat::Gray8);
    writePattern(bitmap);
    QImage* image = bitmap.getPlatformBitmap();
    // setWidth keeps the same QImage object and the existing pixels, here column 46 of row 32.
    bitmap.setWidth(50);
    EXPECT_EQ(bitmap.getPlatformBitmap(), image);
    EXPECT_EQ(image->width(), 50);
    EXPECT_EQ(bitmap.getScanLine(32)[46], patternByte(46, 32));

    Bitmap source(7, 5, PixelFormat::Rgb24);
    source.fill(makeColor(9, 8, 7));
    // assign reshapes the same QImage to the source's 7 x 5 and fills it, leaving the location
    // alone.
    bitmap.assign(source);
    EXPECT_EQ(bitmap.getLocation(), Location::PlatformBitmap);
    EXPECT_EQ(bitmap.getPlatformBitmap(), image);
    EXPECT_EQ(image->size(), QSize(7, 5));
    EXPECT_EQ(image->pixelColor(6, 4), QColor(9, 8, 7));
    bitmap.assign(Bitmap()); // an empty source changes nothing here
    EXPECT_EQ(image->size(), QSize(7, 5));
}

TEST(PlatformBitmap, AssigningGray16StoresConvertedGray8)
{
    Bitmap source(47, 33, PixelFormat::Gray16);
    source.fill(0x1234);
    Bitmap target;
    // Setting the location first makes assign store into a platform bitmap, which has no 16-bit
    // gray, so the value is scaled: 0x1234 is 4660, and 4660 / 65535 * 255 is about 18.13.
    target.setLocation(Location::PlatformBitmap);
    target.assign(source);
    EXPECT_EQ(target.getPixelFormat(), PixelFormat::Gray8);
    EXPECT_EQ(target.getScanLine(32)[46], 18); // round(0x1234 / 65535 * 255), not a raw byte
}

TEST(PlatformBitmap, AssignFromAToolkitImageTakesItsAlpha)
{
    QImage image(47, 33, QImage::Format_ARGB32);
    image.fill(QColor(200, 100, 50, 255));
    image.setPixelColor(3, 4, QColor(200, 100, 50, 80));
    Bitmap bitmap;
    // Assigning from a QImage takes its alpha: 80 at (3, 4) and 255 elsewhere, so getFull reports
    // false for the alpha plane.
    bitmap.assign(image);
    EXPECT_EQ(bitmap.getPixelFormat(), PixelFormat::Rgb24);
    EXPECT_EQ(bitmap.getWidth(), 47);
    EXPECT_EQ(bitmap.getAlpha(3, 4), 80);
    EXPECT_EQ(bitmap.getAlpha(0, 0), 255);
    EXPECT_FALSE(bitmap.getAlphaChannel().getFull());
    // Byte 2 of the first pixel is its red, 200.
    EXPECT_EQ(bitmap.getScanLine(0)[2], 200);
}

} // namespace
} // namespace quill
