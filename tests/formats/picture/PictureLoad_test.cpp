// Loading pictures: two-colour pictures keep their colours in the right bit sense, pictures up
// to the program's limits open, and larger ones are refused before they are decoded.

#include "formats/picture/PictureFile.h"

#include "pixels/Bitmap.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>
#include <malloc.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quill {
namespace {

struct OneBitPicture {
    int width;
    int height;
    int colorType; // PNG_COLOR_TYPE_GRAY or PNG_COLOR_TYPE_PALETTE
    std::vector<png_color> palette;
    std::vector<std::uint8_t> packedRow; // every row the same, 1 bit a pixel
};

// A 1-bit PNG written directly with libpng, so that the file holds exactly what the case says.
void writeOneBitPng(const QString& path, const OneBitPicture& picture)
{
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        FAIL() << "libpng failed";
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 1, picture.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!picture.palette.empty())
        png_set_PLTE(png, info, picture.palette.data(), int(picture.palette.size()));
    png_write_info(png, info);
    std::vector<std::uint8_t> row = picture.packedRow;
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A 2 x 1 BMP of 1 bit a pixel, palette white then black, bits 1 0: black, white.
QByteArray whiteFirstBmp()
{
    QByteArray bmp;
    const auto u16 = [&](int v) { bmp.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const auto u32 = [&](std::int64_t v) { u16(int(v & 0xFFFF)); u16(int((v >> 16) & 0xFFFF)); };
    bmp.append("BM");
    u32(14 + 40 + 8 + 4); u32(0); u32(14 + 40 + 8);
    u32(40); u32(2); u32(1); u16(1); u16(1); u32(0); u32(4); u32(2835); u32(2835); u32(2); u32(0);
    bmp.append("\xFF\xFF\xFF\x00", 4).append("\x00\x00\x00\x00", 4); // white, black
    bmp.append("\x80\x00\x00\x00", 4);                               // pixel 0 entry 1, pixel 1 entry 0
    return bmp;
}

Rgb colourAt(const Bitmap& picture, int x)
{
    Bitmap copy;
    copy.assign(picture);
    copy.convertToPixelFormat(PixelFormat::Rgb24);
    return reinterpret_cast<const Rgb*>(copy.getScanLine(0))[x];
}

class PictureLoad : public ::testing::Test {
  protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

TEST_F(PictureLoad, TwoColourPicturesKeepTheirColours)
{
    const Rgb black{0, 0, 0}, white{255, 255, 255}, red{0, 0, 255}, blue{255, 0, 0};
    writeOneBitPng(path("grey.png"), {2, 1, PNG_COLOR_TYPE_GRAY, {}, {0x40}});
    writeOneBitPng(path("black-white.png"), {2, 1, PNG_COLOR_TYPE_PALETTE, {{0, 0, 0}, {255, 255, 255}}, {0x40}});
    writeOneBitPng(path("red-blue.png"), {2, 1, PNG_COLOR_TYPE_PALETTE, {{255, 0, 0}, {0, 0, 255}}, {0x40}});
    writeBytes(path("p1.pbm"), "P1\n2 1\n1 0\n");
    writeBytes(path("p4.pbm"), QByteArray("P4\n2 1\n") + char(0x80));
    writeBytes(path("white-first.bmp"), whiteFirstBmp());
    const struct {
        const char* name;
        PixelFormat format;
        Rgb first, second;
    } cases[] = {
        {"grey.png", PixelFormat::Gray1, black, white},
        {"black-white.png", PixelFormat::Gray1, black, white},
        {"p1.pbm", PixelFormat::Gray1, black, white},
        {"p4.pbm", PixelFormat::Gray1, black, white},
        {"white-first.bmp", PixelFormat::Gray1, black, white},
        {"red-blue.png", PixelFormat::Rgb24, red, blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap picture;
        loadPicture(path(c.name), picture);
        ASSERT_EQ(picture.getWidth(), 2);
        EXPECT_EQ(picture.getPixelFormat(), c.format);
        EXPECT_EQ(colourAt(picture, 0), c.first);
        EXPECT_EQ(colourAt(picture, 1), c.second);
    }
}

// The toolkit's own reader limit (128 MiB) refused a 6000 x 6000 photo.
TEST_F(PictureLoad, LargePhotoOpens)
{
    QImage photo(6000, 6000, QImage::Format_RGB888);
    photo.fill(QColor(200, 100, 50));
    ASSERT_TRUE(photo.save(path("large.jpg"), "JPEG", 50));
    Bitmap picture;
    loadPicture(path("large.jpg"), picture);
    EXPECT_EQ(picture.getWidth(), 6000);
    EXPECT_EQ(picture.getHeight(), 6000);
}

TEST_F(PictureLoad, PictureBeyondTheSideLimitIsRefusedWithTheLimit)
{
    writeOneBitPng(path("wide.png"), {400'000, 1, PNG_COLOR_TYPE_GRAY, {}, std::vector<std::uint8_t>(50'000)});
    Bitmap picture(3, 3, PixelFormat::Rgb24);
    try {
        loadPicture(path("wide.png"), picture);
        ADD_FAILURE() << "loaded";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("400000 x 1 pixels, more than the limit of 300000 pixels a side"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(picture.getWidth(), 3);
}

// The file's bytes after the header were lost or never there: a header claiming a picture the
// rest of the file cannot hold is refused before decoding (the JPEG reader would fill gigabytes
// with grey, the BMP reader leave rows as the heap held them), and so is an empty file.
TEST_F(PictureLoad, HeadersClaimingMoreThanTheFileHoldsAreRefused)
{
    QImage small(16, 16, QImage::Format_RGB888);
    small.fill(QColor(10, 200, 30));
    const auto encoded = [&](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(small.save(&buffer, format));
        return bytes;
    };
    const auto putBigEndian16 = [](QByteArray& bytes, qsizetype at, int value) {
        bytes[at] = char(value >> 8), bytes[at + 1] = char(value);
    };

    QByteArray jpeg = encoded("JPEG");
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    putBigEndian16(jpeg, frame + 5, 32000); // height
    putBigEndian16(jpeg, frame + 7, 32000); // width

    QByteArray png = encoded("PNG");
    for (const qsizetype at : {16, 20}) // width, height
        putBigEndian16(png, at + 2, 30000);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));

    const QByteArray bmp = encoded("BMP"); // 24-bit rows, uncompressed

    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"huge.jpg", jpeg, "claims 32000 x 32000 pixels, more than its"},
        {"huge.png", png, "claims 30000 x 30000 pixels, more than its"},
        {"huge.pbm", QByteArray("P4\n30000 30000\n") + QByteArray(1000, '\0'), "claims 30000 x 30000 pixels"},
        {"cut.bmp", bmp.left(bmp.size() - 100), "the file is cut short: its 16 x 16 picture needs"},
        {"empty.png", QByteArray(), "the file is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(c.name), c.bytes);
        Bitmap picture(3, 3, PixelFormat::Rgb24);
        try {
            loadPicture(path(c.name), picture);
            ADD_FAILURE() << "loaded";
        } catch (const FileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
        EXPECT_EQ(picture.getWidth(), 3);
    }
    // The same files whole still open.
    for (const char* format : {"JPEG", "PNG", "BMP"}) {
        writeBytes(path("whole"), encoded(format));
        Bitmap picture;
        EXPECT_NO_THROW(loadPicture(path("whole"), picture)) << format;
        EXPECT_EQ(picture.getWidth(), 16) << format;
    }
}

// A BMP coded in runs that end before the picture does: the pixels not reached are the
// palette's first colour, not whatever the heap held (the heap is filled with a pattern here, so
// that bytes left unset show).
TEST_F(PictureLoad, RunCodedBmpEndingEarlyFillsTheRestWithTheFirstColour)
{
    QByteArray bmp;
    const auto u16 = [&](int v) { bmp.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const auto u32 = [&](int v) { u16(v & 0xFFFF), u16((v >> 16) & 0xFFFF); };
    const QByteArray runs("\x04\x01\x00\x00", 4); // 4 pixels of colour 1 on the bottom row, then the end of it
    bmp.append("BM");
    u32(14 + 40 + 8 + int(runs.size())), u32(0), u32(14 + 40 + 8);
    u32(40), u32(64), u32(64), u16(1), u16(8), u32(1), u32(int(runs.size())), u32(2835), u32(2835), u32(2), u32(0);
    bmp.append("\x1E\x14\x0A\x00\xFF\xFF\xFF\x00", 8); // (10, 20, 30), white
    writeBytes(path("runs.bmp"), bmp + runs);
    mallopt(M_PERTURB, 0xA5);
    Bitmap picture;
    try {
        loadPicture(path("runs.bmp"), picture);
    } catch (...) {
        mallopt(M_PERTURB, 0);
        throw;
    }
    mallopt(M_PERTURB, 0);
    ASSERT_EQ(picture.getWidth(), 64);
    Bitmap colour;
    colour.assign(picture);
    colour.convertToPixelFormat(PixelFormat::Rgb24);
    EXPECT_EQ(reinterpret_cast<const Rgb*>(colour.getScanLine(63))[0], (Rgb{255, 255, 255}));
    for (const int y : {0, 40, 63})
        EXPECT_EQ(reinterpret_cast<const Rgb*>(colour.getScanLine(y))[63], (Rgb{0x1E, 0x14, 0x0A})) << y;
}

} // namespace
} // namespace quill
