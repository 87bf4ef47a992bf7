// Clipboard data: the program's raw format carries a picture with its alpha plane exactly; PNG
// and plain images from other programs are taken in that order when it is missing.

#include "app/PictureClipboard.h"

#include "formats/picture/PictureFile.h"
#include "pixels/Bitmap.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace quill {
namespace {

std::unique_ptr<Bitmap> translucentPicture()
{
    auto picture = std::make_unique<Bitmap>(7, 5, PixelFormat::Rgb24);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 21; ++x)
            picture->getScanLine(y)[x] = std::uint8_t(x * 13 + y * 7);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            picture->setAlpha(x, y, (x * 37 + y * 11) % 256);
    return picture;
}

bool sameRows(const Bitmap& a, const Bitmap& b, int bytesPerPixel)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp(a.getScanLine(y), b.getScanLine(y), std::size_t(a.getWidth() * bytesPerPixel)) != 0)
            return false;
    return true;
}

void expectSamePicture(const Bitmap& expected, const Bitmap& actual)
{
    EXPECT_EQ(actual.getPixelFormat(), expected.getPixelFormat());
    EXPECT_TRUE(sameRows(expected, actual, 3));
    ASSERT_TRUE(actual.getHasAlphaChannel());
    EXPECT_TRUE(sameRows(*expected.getAlphaChannelIfAny(), *actual.getAlphaChannelIfAny(), 1));
}

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(PictureClipboard, RawFormatRoundTripsWithAlphaExactly)
{
    const auto picture = translucentPicture();
    const auto data = pictureMimeData(*picture);
    EXPECT_TRUE(data->hasFormat(QString::fromLatin1(rawPictureMimeType)));
    EXPECT_TRUE(data->hasFormat(QStringLiteral("image/png")));
    EXPECT_TRUE(data->hasImage());
    Bitmap pasted(2, 2, PixelFormat::Gray8);
    ASSERT_TRUE(pictureFromMimeData(*data, pasted));
    expectSamePicture(*picture, pasted);
}

// Another program's picture: PNG first (it keeps alpha), else whatever image there is.
TEST(PictureClipboard, PngAndPlainImagesPasteAs24BitWithAlpha)
{
    const auto picture = translucentPicture();
    const QImage image = pictureMimeData(*picture)->imageData().value<QImage>();
    QMimeData pngOnly;
    pngOnly.setData(QStringLiteral("image/png"), pngOf(image));
    QMimeData imageOnly;
    imageOnly.setImageData(image);
    QMimeData damagedRaw;
    damagedRaw.setData(QString::fromLatin1(rawPictureMimeType), "QUILLMOORRAW and then nothing");
    damagedRaw.setData(QStringLiteral("image/png"), pngOf(image));
    for (const QMimeData* data : {&pngOnly, &imageOnly, &damagedRaw}) {
        Bitmap pasted;
        ASSERT_TRUE(pictureFromMimeData(*data, pasted));
        expectSamePicture(*picture, pasted);
    }
}

TEST(PictureClipboard, NoPictureLeavesThePictureAlone)
{
    QMimeData text;
    text.setText(QStringLiteral("not a picture"));
    Bitmap picture(3, 2, PixelFormat::Rgb24);
    picture.fill(0x123456);
    EXPECT_FALSE(pictureFromMimeData(text, picture));
    EXPECT_EQ(picture.getWidth(), 3);
    EXPECT_EQ(reinterpret_cast<const Rgb*>(picture.getScanLine(1))[2], (Rgb{0x12, 0x34, 0x56}));
}

// A picture offered that cannot be read is said, not pasted as nothing; and a picture a file
// could not claim is refused on the clipboard too, whether or not a picture file was opened
// before (opening one used to lift the toolkit's allocation limit for the whole process).
TEST(PictureClipboard, UnreadablePicturesAreRefusedWithTheReason)
{
    QByteArray huge = pngOf(QImage(1, 1, QImage::Format_RGB32));
    for (const qsizetype at : {16, 20}) // width and height 30000, then IHDR's checksum
        huge[at + 2] = char(30000 >> 8), huge[at + 3] = char(30000 & 0xFF);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(huge.constData() + 12), 17));
    for (int i = 0; i < 4; ++i)
        huge[29 + i] = char(crc >> (24 - 8 * i));
    QMimeData hugePng, damagedPng;
    hugePng.setData(QStringLiteral("image/png"), huge);
    damagedPng.setData(QStringLiteral("image/png"), "\x89PNG and nothing else");
    QTemporaryDir dir;
    const QString someFile = dir.filePath(QStringLiteral("some.png"));
    ASSERT_TRUE(QImage(2, 2, QImage::Format_RGB32).save(someFile));
    for (const bool afterOpening : {false, true}) {
        if (afterOpening) {
            Bitmap opened;
            loadPicture(someFile, opened);
        }
        for (const auto& [data, reason] : {std::pair{&hugePng, "claims 30000 x 30000 pixels"},
                                           std::pair{&damagedPng, "cannot be pasted"}}) {
            Bitmap picture(3, 2, PixelFormat::Rgb24);
            try {
                pictureFromMimeData(*data, picture);
                ADD_FAILURE() << "pasted";
            } catch (const std::runtime_error& error) {
                EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
            }
            EXPECT_EQ(picture.getWidth(), 3);
        }
    }
}

} // namespace
} // namespace quill
