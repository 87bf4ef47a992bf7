// Saving pictures: the format options reach the files, TIFF is written with the chosen
// compression, and a save that cannot finish (a full or read-only disk) reports the system's
// reason and leaves the old file as it was.

#include "formats/picture/PictureFile.h"

#include "pixels/Bitmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace quill {
namespace {

// Fills every colour byte, then every alpha byte, from one Mersenne Twister, so the same seed
// always gives the same picture; each byte is the low eight bits of a draw.
std::unique_ptr<Bitmap> noisePicture(int width, int height, bool alpha, unsigned seed = 7)
{
    auto picture = std::make_unique<Bitmap>(width, height, PixelFormat::Rgb24);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            picture->getScanLine(y)[x] = std::uint8_t(random());
    if (alpha)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture->setAlpha(x, y, std::uint8_t(random()));
    return picture;
}

// A smooth picture, so that compression levels make a difference.
std::unique_ptr<Bitmap> gradientPicture(int width, int height)
{
    // At 256 x 256 every coordinate fits a byte, so neighbours differ by one step and the picture
    // compresses well; larger sizes would wrap.
    auto picture = std::make_unique<Bitmap>(width, height, PixelFormat::Rgb24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<Rgb*>(picture->getScanLine(y))[x] = {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y)};
    return picture;
}

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

// Returns -1 when libtiff cannot open the file; compression starts at 0 and changes only if
// TIFFGetField fills it.
int tiffCompressionTag(const QString& path)
{
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tiff)
        return -1;
    std::uint16_t compression = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFClose(tiff);
    return compression;
}

// Pixels compared as 24-bit colour, alpha planes byte for byte.
bool samePixels(const Bitmap& picture, const QString& path)
{
    Bitmap expected, loaded;
    expected.assign(picture);
    loadPicture(path, loaded);
    // Sizes are compared before any row, so memcmp never reads past the shorter picture.
    if (loaded.getWidth() != expected.getWidth() || loaded.getHeight() != expected.getHeight())
        return false;
    // Both sides become 24-bit colour, so a 1-bit or grey picture matches a file that reads back
    // in another format with the same colours.
    expected.convertToPixelFormat(PixelFormat::Rgb24);
    loaded.convertToPixelFormat(PixelFormat::Rgb24);
    const Bitmap* expectedAlpha = expected.getAlphaChannelIfAny();
    const Bitmap* loadedAlpha = loaded.getAlphaChannelIfAny();
    for (int y = 0; y < expected.getHeight(); ++y) {
        if (std::memcmp(expected.getScanLine(y), loaded.getScanLine(y), std::size_t(expected.getWidth()) * 3) != 0)
            return false;
        // Alpha is checked only when the expected picture has it; a loaded alpha plane the
        // original lacked is not counted as a difference.
        if (expectedAlpha && (!loadedAlpha || std::memcmp(expectedAlpha->getScanLine(y), loadedAlpha->getScanLine(y),
                                                          std::size_t(expected.getWidth())) != 0))
            return false;
    }
    return true;
}

class PictureSave : public ::testing::Test {
  protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

// Each compression is tried on a 1-bit, an opaque and a translucent picture, all written to one
// file name that each save replaces.
TEST_F(PictureSave, TiffIsWrittenWithTheChosenCompressionAndReadsBack)
{
    const struct {
        TiffCompression compression;
        int tag;
    } compressions[] = {{TiffCompression::None, COMPRESSION_NONE},
                        {TiffCompression::Lzw, COMPRESSION_LZW},
                        {TiffCompression::Deflate, COMPRESSION_ADOBE_DEFLATE}};
    Bitmap bits(37, 5, PixelFormat::Gray1);
    bits.fill(0);
    // Column x gets one set bit on row x % 5, in byte x / 8, most significant bit first: x 9 sets
    // 0x40 in byte 1 of row 4.
    for (int x = 0; x < 37; ++x)
        bits.getScanLine(x % 5)[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    const auto opaque = noisePicture(31, 17, false);
    const auto translucent = noisePicture(31, 17, true);
    for (const auto& c : compressions) {
        for (const Bitmap* picture : {&bits, opaque.get(), translucent.get()}) {
            SCOPED_TRACE(std::to_string(int(c.compression)) + (picture == &bits ? " 1-bit" : picture == opaque.get() ? " opaque" : " translucent"));
            PictureSaveOptions options;
            options.tiffCompression = c.compression;
            savePicture(*picture, path("out.tif"), options);
            // The tag is read back with libtiff itself, apart from the program's loader used for
            // the pixels.
            EXPECT_EQ(tiffCompressionTag(path("out.tif")), c.tag);
            EXPECT_TRUE(samePixels(*picture, path("out.tif")));
        }
    }
}

TEST_F(PictureSave, FormatOptionsReachTheFile)
{
    const auto picture = gradientPicture(256, 256);
    PictureSaveOptions options;
    // Each call starts from a copy of the default options and changes one field, so changes never
    // add up between calls; it returns the written file's size.
    const auto sizeWith = [&](const char* name, const auto& change) {
        PictureSaveOptions changed = options;
        change(changed);
        savePicture(*picture, path(name), changed);
        return fileSize(path(name));
    };
    // Level 0 must give a larger file than level 9 on the smooth gradient; the two sides write
    // different files, so their order of evaluation does not matter.
    EXPECT_GT(sizeWith("level0.png", [](auto& o) { o.pngCompressionLevel = 0; }),
              sizeWith("level9.png", [](auto& o) { o.pngCompressionLevel = 9; }));
    EXPECT_TRUE(samePixels(*picture, path("level9.png")));
    EXPECT_GT(sizeWith("q95.jpg", [](auto& o) { o.jpegQuality = 95; }),
              sizeWith("q10.jpg", [](auto& o) { o.jpegQuality = 10; }));
    // Lossless WebP must read back exactly, while quality 20 lossy WebP must differ somewhere,
    // showing the setting reached the encoder.
    sizeWith("lossless.webp", [](auto& o) { o.webpLossless = true; });
    EXPECT_TRUE(samePixels(*picture, path("lossless.webp")));
    sizeWith("lossy.webp", [](auto& o) { o.webpQuality = 20; });
    EXPECT_FALSE(samePixels(*picture, path("lossy.webp")));
}

TEST_F(PictureSave, GifTransparencyCanBeLeftOut)
{
    Bitmap picture(4, 1, PixelFormat::Rgb24);
    picture.fill(0x00FF00);
    picture.setAlpha(0, 0, 0);
    PictureSaveOptions options;
    // One options object is reused, its flag toggled between two saves of the same file.
    for (bool transparency : {true, false}) {
        options.gifTransparency = transparency;
        savePicture(picture, path("alpha.gif"), options);
        EXPECT_EQ(QImage(path("alpha.gif")).pixelColor(0, 0).alpha(), transparency ? 0 : 255);
    }
}

// pictureKeepsAlpha says what the writers do: a picture with transparent pixels reads back with
// alpha exactly from the files it names, and without from the others.
TEST_F(PictureSave, KeepsAlphaTellsWhichFilesHoldTheAlphaPlane)
{
    Bitmap picture(4, 2, PixelFormat::Rgb24);
    picture.fill(0x3060C0);
    picture.setAlpha(1, 0, 0);
    picture.setAlpha(2, 1, 0);
    const struct {
        const char* file;
        bool gifTransparency;
        bool keepsAlpha;
    } cases[] = {{"a.png", true, true},  {"a.tif", true, true},   {"a.tiff", true, true},
                 {"a.webp", true, true}, {"a.ico", true, true},   {"a.gif", true, true},
                 {"b.gif", false, false}, {"a.bmp", true, false}, {"a.jpg", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PictureSaveOptions options;
        options.gifTransparency = c.gifTransparency;
        options.webpLossless = true;
        const QString file = path(c.file);
        // The prediction is asked from the file name and options alone, before the save, and must
        // agree with what the written file then holds.
        EXPECT_EQ(pictureKeepsAlpha(file, options), c.keepsAlpha);
        savePicture(picture, file, options);
        const QImage saved(file);
        ASSERT_FALSE(saved.isNull());
        EXPECT_EQ(saved.hasAlphaChannel(), c.keepsAlpha);
        if (c.keepsAlpha) {
            // A kept alpha plane must hold the transparent pixel at 0 and an untouched one at 255.
            EXPECT_EQ(saved.pixelColor(1, 0).alpha(), 0);
            EXPECT_EQ(saved.pixelColor(0, 0).alpha(), 255);
        }
    }
}

TEST_F(PictureSave, MissingFolderIsReportedAndNothingIsWritten)
{
    const auto picture = noisePicture(4, 4, false);
    try {
        savePicture(*picture, path("no-such-folder/out.png"));
        ADD_FAILURE() << "saved";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("no-such-folder/out.png"), std::string::npos) << error.what();
    }
    // The temporary directory must stay empty: no folder was created and no partial or temporary
    // file left.
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// What a format cannot hold is said before anything is written: WebP's side limit as the reason
// the save fails, an icon's size limit and the black-and-white formats' single bit as a loss.
TEST_F(PictureSave, FormatLimitsAreToldBeforeWriting)
{
    // One pixel wider than the 16383 the message names, with a single row.
    Bitmap wide(16384, 1, PixelFormat::Gray8);
    wide.fill(0);
    try {
        savePicture(wide, path("wide.webp"));
        ADD_FAILURE() << "saved";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("at most 16383 pixels a side, and this one is 16384 x 1"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(QFile::exists(path("wide.webp")));

    // 300 x 10 exceeds the icon limit and is in colour; 8 x 8 Gray1 already fits the
    // black-and-white formats; 256 x 256 is exactly at the icon limit.
    Bitmap large(300, 10, PixelFormat::Rgb24), oneBit(8, 8, PixelFormat::Gray1), icon(256, 256, PixelFormat::Rgb24);
    const struct {
        const Bitmap& picture;
        const char* name;
        const char* loss;
    } cases[] = {
        {large, "a.ico", "An ICO file holds at most 256 x 256 pixels: the 300 x 10 picture is shrunk"},
        {large, "a.CUR", "at most 256 x 256 pixels"},
        {icon, "a.ico", ""},
        {large, "a.xbm", "An XBM file holds black and white only"},
        {large, "a.pbm", "A PBM file holds black and white only"},
        {large, "a.wbmp", "black and white only"},
        {oneBit, "a.pbm", ""},
        {large, "a.png", ""},
    };
    for (const auto& c : cases) {
        // pictureSaveLoss only reports; an empty string means nothing is lost, and a.CUR checks an
        // upper-case extension.
        const std::string loss = pictureSaveLoss(c.picture, QString::fromLatin1(c.name));
        if (*c.loss == 0)
            EXPECT_EQ(loss, "") << c.name;
        else
            EXPECT_NE(loss.find(c.loss), std::string::npos) << c.name << ": " << loss;
    }
}

// A small file system of its own: only root can mount one, elsewhere these cases are skipped.
class SmallDisk : public ::testing::Test {
  protected:
    // Mounts a 1 MiB tmpfs over the temporary directory; without root or when mount fails the test
    // is skipped, and GTEST_SKIP in SetUp keeps the test body from running.
    void SetUp() override
    {
        if (geteuid() != 0 || mount("tmpfs", dir_.path().toLocal8Bit().constData(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "needs root to mount a small file system";
        mounted_ = true;
    }
    // Unmounts only when SetUp mounted; TearDown runs before the fixture's members are destroyed,
    // so the tmpfs is gone before dir_ removes the directory.
    void TearDown() override
    {
        if (mounted_)
            umount(dir_.path().toLocal8Bit().constData());
    }
    void remountReadOnly()
    {
        ASSERT_EQ(mount("tmpfs", dir_.path().toLocal8Bit().constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                        "size=1m"),
                  0);
    }
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir_;
    bool mounted_ = false;
};

TEST_F(SmallDisk, FullDiskKeepsTheOldFileAndSaysWhy)
{
    const auto small = noisePicture(16, 16, false, 1);
    // 1000 x 1000 x 3 = 3,000,000 bytes, nearly three times the 1,048,576 bytes the disk holds.
    const auto big = noisePicture(1000, 1000, false, 2); // 3 MB of noise does not compress
    for (const char* name : {"keep.tif", "keep.png", "keep.bmp", "keep.gif"}) {
        SCOPED_TRACE(name);
        savePicture(*small, path(name));
        try {
            savePicture(*big, path(name));
            ADD_FAILURE() << "saved";
        } catch (const FileError& error) {
            // This is the system's text for a full disk, so the error must carry the system's
            // reason through.
            EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos) << error.what();
        }
        if (std::string(name) != "keep.gif") { // GIF quantises; the size tells that it is the old file
            EXPECT_TRUE(samePixels(*small, path(name)));
        }
        // The size check holds for GIF too, and shows the 16 x 16 old file still reads.
        EXPECT_EQ(QImage(path(name)).size(), QSize(16, 16));
        QFile::remove(path(name));
    }
}

TEST_F(SmallDisk, ReadOnlyDiskKeepsTheOldFile)
{
    const auto old = noisePicture(8, 8, false, 1);
    savePicture(*old, path("kept.png"));
    remountReadOnly();
    EXPECT_THROW(savePicture(*noisePicture(8, 8, false, 2), path("kept.png")), FileError);
    EXPECT_TRUE(samePixels(*old, path("kept.png")));
}

} // namespace
} // namespace quill
