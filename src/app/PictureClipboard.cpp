/*
 * Converts between a Bitmap and clipboard data. Writing puts three formats, all made from the same
 * picture, on one QMimeData: the program's raw block, PNG bytes and a plain QImage. An empty
 * picture gives data with no formats at all. Reading tries the raw block first, then PNG, then any
 * other image/ type, and last the already decoded image. It assigns into the caller's picture only
 * after a whole read has succeeded.
 */
#include "app/PictureClipboard.h"

#include "formats/lyr/RawBlock.h"
#include "formats/picture/PictureFile.h"
#include "formats/picture/PictureImage.h"
#include "pixels/Bitmap.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <stdexcept>

namespace quill {

namespace {

const QString pngMimeType = QStringLiteral("image/png");

QByteArray rawBlock(const Bitmap& picture)
{
    // The array is sized by calcRAWSize beforehand and handed to the raw writer as a span of
    // exactly that length, with no stream.
    const std::int64_t size = calcRAWSize(picture);
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    saveRAWToBufferOrStream(picture, {reinterpret_cast<std::uint8_t*>(bytes.data()), std::size_t(size)}, nullptr);
    return bytes;
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("The picture cannot be put on the clipboard as PNG");
    return bytes;
}

bool readRaw(const QByteArray& bytes, Bitmap& picture)
{
    // Loading goes into a local Bitmap, so a read that fails or throws leaves the caller's picture
    // as it was.
    Bitmap loaded;
    try {
        const std::span<const std::uint8_t> block(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                  std::size_t(bytes.size()));
        if (!loadRAWFromBufferOrStream(loaded, block, nullptr))
            return false;
    } catch (const std::exception&) {
        return false; // another program's damaged data: fall back to the other formats
    }
    picture.assign(loaded);
    return true;
}

bool readImage(const QImage& image, Bitmap& picture)
{
    if (image.isNull())
        return false;
    Bitmap loaded;
    loaded.assign(normalizedForBuffer(image));
    // Any format other than 24-bit colour or 1-bit black and white is converted to 24-bit.
    if (loaded.getPixelFormat() != PixelFormat::Rgb24 && loaded.getPixelFormat() != PixelFormat::Gray1)
        loaded.convertToPixelFormat(PixelFormat::Rgb24);
    picture.assign(loaded);
    return true;
}

} // namespace

std::unique_ptr<QMimeData> pictureMimeData(const Bitmap& picture)
{
    auto data = std::make_unique<QMimeData>();
    if (picture.isEmpty())
        return data;
    const QImage image = toPlatformImage(picture);
    data->setData(QString::fromLatin1(rawPictureMimeType), rawBlock(picture));
    data->setData(pngMimeType, pngBytes(image));
    data->setImageData(image);
    return data;
}

bool pictureFromMimeData(const QMimeData& data, Bitmap& picture)
{
    const QString raw = QString::fromLatin1(rawPictureMimeType);
    if (data.hasFormat(raw) && readRaw(data.data(raw), picture))
        return true;
    // Another program's picture: PNG first (it keeps alpha), then any other picture type, each
    // read as a picture file is, under the same limits.
    QStringList types;
    if (data.hasFormat(pngMimeType))
        types.push_back(pngMimeType);
    for (const QString& type : data.formats())
        if (type.startsWith(QLatin1String("image/")) && type != pngMimeType)
            types.push_back(type);
    std::string failure;
    for (const QString& type : types) {
        try {
            // The first type that decodes ends the search. A type whose decoding throws is skipped
            // and only the first reason is kept, so a damaged PNG still lets a later type be read.
            return readImage(decodePicture(data.data(type)), picture);
        } catch (const std::runtime_error& error) {
            if (failure.empty())
                failure = error.what();
        }
    }
    // Getting here after a throw means every offered picture type failed to decode, so the reason
    // is raised instead of falling back to the plain image.
    if (!failure.empty())
        throw std::runtime_error("The picture on the clipboard cannot be pasted: " + failure + ".");
    // An image this program put there itself, already decoded.
    if (data.hasImage())
        return readImage(qvariant_cast<QImage>(data.imageData()), picture);
    return false;
}

void copyPictureToClipboard(const Bitmap& picture)
{
    // The clipboard takes ownership of the released data.
    QGuiApplication::clipboard()->setMimeData(pictureMimeData(picture).release());
}

bool pastePictureFromClipboard(Bitmap& picture)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // A clipboard with no data at all reads as nothing to paste.
    return data && pictureFromMimeData(*data, picture);
}

} // namespace quill
