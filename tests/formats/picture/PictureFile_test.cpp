// Picture files by extension: exact round trips through lossless formats, GIF written through
// giflib and read back by the toolkit, and errors that name the file and leave it alone.

#include "formats/picture/PictureFile.h"

#include "formats/picture/PictureImage.h"
#include "pixels/Bitmap.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace quill {
namespace {

// Mixes position and seed into one byte; the cast keeps the low eight bits, so x 3, y 2, seed 1
// gives 111 + 22 + 53 = 186, and larger sums wrap modulo 256.
std::uint8_t patternByte(int x, int y, int seed)
{
    return std::uint8_t(x * 37 + y * 11 + seed * 53);
}

// Odd sizes, so that row padding shows when it is read as pixels.
std::unique_ptr<Bitmap> patternPicture(PixelFormat format, bool alpha, int width = 47, int height = 33)
{
    auto picture = std::make_unique<Bitmap>(width, height, format);
    // Fills every byte the row's pixels occupy, so a packed 1-bit row also gets bits past its last
    // pixel; pixelBytes masks those off before comparing.
    const int bytes = calcRowLength(width, bitsPerPixel(format), 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < bytes; ++x)
            picture->getScanLine(y)[x] = patternByte(x, y, 1);
    // Each palette entry gets distinct values, so a round trip that reorders, drops or merges
    // entries fails the palette comparison.
    for (int i = 0; i < picture->getPaletteLen(); ++i)
        picture->setPalette(i, {std::uint8_t(i), std::uint8_t(i * 3), std::uint8_t(255 - i)});
    if (alpha)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture->setAlpha(x, y, patternByte(x, y, 2));
    return picture;
}

// The bytes of a row's pixels; bits after the last pixel of a 1-bit row are no pixels.
std::vector<std::uint8_t> pixelBytes(const Bitmap& picture, int y)
{
    const std::uint8_t* row = picture.getScanLine(y);
    // Takes only the bytes calcRowLength gives for the width, so storage a Bitmap keeps past them
    // is never compared.
    std::vector<std::uint8_t> bytes(row, row + calcRowLength(picture.getWidth(), picture.getBitCount(), 8));
    // For a 47-pixel 1-bit row held in 6 bytes this is 48 - 47 = 1, and 0xFF << 1 cast to 0xFE
    // clears only the last bit; for 8- and 24-bit rows it is zero and nothing is masked.
    const int spareBits = int(bytes.size()) * 8 - picture.getWidth() * picture.getBitCount();
    if (spareBits > 0)
        bytes.back() &= std::uint8_t(0xFF << spareBits);
    return bytes;
}

// Format and size are asserted first so the row loops never read past a smaller picture; these
// ASSERTs return from this helper only, and the caller goes on.
void expectSamePicture(const Bitmap& expected, const Bitmap& actual)
{
    ASSERT_EQ(actual.getPixelFormat(), expected.getPixelFormat());
    ASSERT_EQ(actual.getWidth(), expected.getWidth());
    ASSERT_EQ(actual.getHeight(), expected.getHeight());
    for (int y = 0; y < expected.getHeight(); ++y)
        ASSERT_EQ(pixelBytes(actual, y), pixelBytes(expected, y)) << "row " << y;
    for (int i = 0; i < expected.getPaletteLen(); ++i)
        ASSERT_EQ(actual.getPalette(i), expected.getPalette(i)) << "palette entry " << i;
    ASSERT_EQ(actual.getHasAlphaChannel(), expected.getHasAlphaChannel());
    // Relies on getAlphaChannelIfAny being non-null whenever getHasAlphaChannel is true, since
    // both pictures are then known to have alpha.
    if (!expected.getHasAlphaChannel())
        return;
    for (int y = 0; y < expected.getHeight(); ++y)
        ASSERT_EQ(pixelBytes(*actual.getAlphaChannelIfAny(), y),
                  pixelBytes(*expected.getAlphaChannelIfAny(), y))
            << "alpha row " << y;
}

// A QColor built from three components is fully opaque, so comparing it with pixelColor also
// checks alpha 255.
QColor colourOf(Rgb p)
{
    return QColor(p.r, p.g, p.b);
}

class PictureFile : public ::testing::Test {
  protected:
    // gtest builds a new fixture for each test, so each test gets its own empty directory.
    QString path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)); }

    QTemporaryDir dir_;
};

TEST_F(PictureFile, LosslessFormatsRoundTripExactly)
{
    const struct {
        const char* name;
        PixelFormat format;
        bool alpha;
    } cases[] = {
        {"rgb-alpha.png", PixelFormat::Rgb24, true},   {"grey.PNG", PixelFormat::Gray8, false},
        {"palette.png", PixelFormat::Palette8, false}, {"bits.png", PixelFormat::Gray1, false},
        {"rgb.bmp", PixelFormat::Rgb24, false},        {"rgb.ppm", PixelFormat::Rgb24, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = patternPicture(c.format, c.alpha);
        savePicture(*picture, path(c.name));
        Bitmap loaded;
        loadPicture(path(c.name), loaded);
        expectSamePicture(*picture, loaded);
    }
}

// 24-bit colour goes to PPM without the toolkit's writer; the bytes must be the ones it writes.
TEST_F(PictureFile, PpmOfColourIsTheToolkitsBytes)
{
    // Rows of 3, 15 and 141 bytes, none a multiple of four, so a writer that padded rows or
    // stepped through them wrongly would give different bytes.
    for (const int width : {1, 5, 47}) {
        SCOPED_TRACE(width);
        const auto picture = patternPicture(PixelFormat::Rgb24, false, width, 3);
        QByteArray expected;
        QBuffer buffer(&expected);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "ppm").write(toPlatformImage(*picture)));
        EXPECT_EQ(encodePicture(*picture, "ppm"), expected);
    }
}

// Few colours keep their exact values; pixels with alpha below 128 become the transparent colour.
TEST_F(PictureFile, GifKeepsSizeColoursAndTransparency)
{
    // Four colours fit one GIF palette with room to spare, so each must come back exactly.
    const std::vector<Rgb> colours{{0, 0, 255}, {10, 200, 30}, {255, 255, 255}, {1, 2, 3}};
    Bitmap picture(5, 3, PixelFormat::Rgb24);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            reinterpret_cast<Rgb*>(picture.getScanLine(y))[x] = colours[std::size_t(x + y) % colours.size()];
    // The opaque pass runs first, before any setAlpha call, so the picture only gains an alpha
    // plane for the second pass.
    for (bool withAlpha : {false, true}) {
        SCOPED_TRACE(withAlpha ? "with alpha" : "opaque");
        if (withAlpha) {
            // 127 and 128 sit either side of the threshold: only (1, 1) must turn transparent,
            // while (2, 1) stays opaque with its colour.
            picture.setAlpha(1, 1, 127);
            picture.setAlpha(2, 1, 128);
        }
        savePicture(picture, path("few.gif"));
        QImageReader reader(path("few.gif"));
        EXPECT_EQ(reader.format(), "gif");
        const QImage image = reader.read();
        ASSERT_EQ(image.size(), QSize(5, 3));
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const bool hidden = withAlpha && x == 1 && y == 1;
                EXPECT_EQ(image.pixelColor(x, y).alpha(), hidden ? 0 : 255) << x << "," << y;
                // The transparent pixel's colour is not compared, as only its alpha is specified.
                if (!hidden) {
                    EXPECT_EQ(image.pixelColor(x, y), colourOf(colours[std::size_t(x + y) % colours.size()]))
                        << x << "," << y;
                }
            }
        }
    }
}

// A picture of thousands of colours is quantised to one palette; every pixel stays near its colour.
TEST_F(PictureFile, GifOfManyColoursIsQuantised)
{
    Bitmap picture(64, 64, PixelFormat::Rgb24);
    // The first brace value is compared with blue below and the third with red, so Rgb lists blue
    // first; green and red step by 4 from 0 to 252, giving 4096 distinct colours.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            reinterpret_cast<Rgb*>(picture.getScanLine(y))[x] = {90, std::uint8_t(y * 4),
                                                                 std::uint8_t(x * 4)};
    savePicture(picture, path("many.gif"));
    const QImage image(path("many.gif"));
    ASSERT_EQ(image.size(), QSize(64, 64));
    // worst is the largest difference in any single channel over all pixels, so one bound checks
    // every channel of every pixel at once.
    int worst = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QColor c = image.pixelColor(x, y);
            worst = std::max(
                {worst, std::abs(c.red() - x * 4), std::abs(c.green() - y * 4), std::abs(c.blue() - 90)});
        }
    EXPECT_LE(worst, 16);
}

// Covers an unsupported extension and none at all; each error must name the full path and the
// reason and mention png, and no file may appear.
TEST_F(PictureFile, UnknownOrMissingExtensionIsRefused)
{
    const auto picture = patternPicture(PixelFormat::Rgb24, false, 3, 2);
    for (const std::string name : {"picture.xyz", "picture"}) {
        SCOPED_TRACE(name);
        try {
            savePicture(*picture, path(name));
            ADD_FAILURE() << "saved";
        } catch (const FileError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path(name).toStdString()), std::string::npos) << message;
            EXPECT_NE(message.find(name == "picture" ? "no extension" : "\"xyz\" is not supported"),
                      std::string::npos)
                << message;
            EXPECT_NE(message.find("png"), std::string::npos) << message;
        }
        EXPECT_FALSE(QFile::exists(path(name)));
    }
}

// The GIF writer refuses the width only after the target was opened; the old file must stay.
TEST_F(PictureFile, FailedSaveLeavesTheOldFile)
{
    QFile old(path("kept.gif"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    // 65536 is one more than the 16-bit width field of a GIF can hold.
    const auto tooWide = patternPicture(PixelFormat::Rgb24, false, 65536, 1);
    EXPECT_THROW(savePicture(*tooWide, path("kept.gif")), FileError);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old content");
    // A single entry means the failed save left no temporary or partial file beside the old one.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(PictureFile, LoadFailureNamesTheFileAndKeepsThePicture)
{
    QFile text(path("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are notes, not a picture");
    text.close();
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"missing.png", "does not exist"}, {"notes.png", "not a picture"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = patternPicture(PixelFormat::Rgb24, false, 4, 4);
        Bitmap picture;
        picture.assign(*before);
        try {
            loadPicture(path(c.name), picture);
            ADD_FAILURE() << "loaded";
        } catch (const FileError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path(c.name).toStdString()), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        // The load target must come out exactly as it went in, whichever way the load failed.
        expectSamePicture(*before, picture);
    }
}

} // namespace
} // namespace quill
