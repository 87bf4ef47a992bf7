/*
 * Saves and loads pictures as files or as bytes, choosing the format on save by the file name's
 * extension and on load by the toolkit's detection. Saving runs savePicture's checks, then
 * encodePicture picks a writer (a hand-built PPM, giflib, libtiff, or the toolkit's QImageWriter
 * with the save options), and writeFileAtomically writes through QSaveFile so the target changes
 * only at commit. Loading runs checkBeforeDecoding on the header before any pixels are decoded;
 * loadPicture then tries an exact TIFF read, decodes BMP into a zeroed image and normalises
 * one-bit images before they go into the Bitmap. The file functions report FileError;
 * encodePicture and decodePicture throw std::runtime_error.
 */
#include "formats/picture/PictureFile.h"

#include "formats/PngRows.h"
#include "formats/picture/GifWriter.h"
#include "formats/picture/PictureClaim.h"
#include "formats/picture/PictureImage.h"
#include "formats/picture/TiffReader.h"
#include "formats/picture/TiffWriter.h"
#include "pixels/Bitmap.h"
#include "pixels/PictureLimits.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace quill {

namespace {

// Never returns; the reason goes into a FileError marked as a picture save.
[[noreturn]] void failSave(const QString& fileName, const std::string& reason)
{
    throw FileError(FileError::Action::Save, FileError::Kind::Picture, fileName.toStdString(), reason);
}

[[noreturn]] void failLoad(const QString& fileName, const std::string& reason)
{
    throw FileError(FileError::Action::Load, FileError::Kind::Picture, fileName.toStdString(), reason);
}

// The toolkit's GIF plugin only reads; GIF files are written with giflib. Its TIFF writer knows
// no deflate and drops libtiff's errors, so TIFF files are written with libtiff.
const QByteArray gifType = "gif";
bool isTiff(const QByteArray& type)
{
    return type == "tif" || type == "tiff";
}

// The lower-cased text after the last dot: "Photo.JPG" gives "jpg", a name without a dot gives an
// empty type.
QByteArray fileType(const QString& fileName)
{
    return QFileInfo(fileName).suffix().toLower().toUtf8();
}

// The toolkit's writers plus the types this file writes itself; the set keeps the list sorted and
// free of duplicates for typeList.
std::set<QByteArray> savableTypes()
{
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    std::set<QByteArray> types(formats.begin(), formats.end());
    types.insert({gifType, "tif", "tiff"});
    return types;
}

std::string typeList()
{
    std::string list;
    for (const QByteArray& type : savableTypes())
        list += (list.empty() ? "" : ", ") + type.toStdString();
    return list;
}

// The toolkit's PNG writer takes a quality of 0..100 and uses zlib level (100 - quality) * 9 / 91;
// this is the quality that gives the level.
int pngQualityForLevel(int level)
{
    // Inverts the toolkit's formula with rounding so the level comes back exactly: level 6 gives
    // 100 - 554 / 9 = 39, and (100 - 39) * 9 / 91 = 6; level 9 gives 9, level 0 gives 100.
    level = std::clamp(level, 0, 9);
    return 100 - (level * 91 + 8) / 9;
}

void applyOptions(QImageWriter& writer, const QByteArray& type, const PictureSaveOptions& options)
{
    // Optimised Huffman tables are always asked for.
    if (type == "jpg" || type == "jpeg") {
        writer.setQuality(std::clamp(options.jpegQuality, 1, 100));
        writer.setProgressiveScanWrite(options.jpegProgressive);
        writer.setOptimizedWrite(true);
    } else if (type == "png") {
        writer.setQuality(pngQualityForLevel(options.pngCompressionLevel));
    } else if (type == "webp") {
        // The WebP writer is lossless at quality 100 and lossy below.
        writer.setQuality(options.webpLossless ? 100 : std::clamp(options.webpQuality, 1, 99));
    }
}

// Limits of the formats themselves, which their writers report only as "Unknown error".
void checkFormatLimits(const Bitmap& picture, const QByteArray& type)
{
    // Checked before the writer runs so the user is told the reason.
    constexpr int maxWebpSide = 16383;
    if (type == "webp" && (picture.getWidth() > maxWebpSide || picture.getHeight() > maxWebpSide))
        throw std::runtime_error("a WebP picture can be at most " + std::to_string(maxWebpSide) +
                                 " pixels a side, and this one is " + std::to_string(picture.getWidth()) + " x " +
                                 std::to_string(picture.getHeight()));
}

// The whole encoded file is built in memory; writeFileAtomically then writes it in one go.
QByteArray encodeWithToolkit(const Bitmap& picture, const QByteArray& type, const PictureSaveOptions& options)
{
    checkFormatLimits(picture, type);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, type);
    applyOptions(writer, type, options);
    if (!writer.write(toPlatformImage(picture)))
        throw std::runtime_error("the " + type.toStdString() + " writer failed: " + writer.errorString().toStdString());
    return bytes;
}

// Readers refuse pictures beyond their allocation limit with a vague message; say so plainly.
std::string readFailure(const QString& fileName, const QImageReader& reader)
{
    // A missing file is told apart before the reader's error is consulted.
    if (!QFileInfo::exists(fileName))
        return "the file does not exist";
    switch (reader.error()) {
    case QImageReader::FileNotFoundError:
        return "it cannot be opened";
    case QImageReader::UnsupportedFormatError:
        return "it is not a picture in a format the program can read";
    default:
        return "the picture cannot be read: " + reader.errorString().toStdString();
    }
}

std::string sizeText(const QSize& size)
{
    return std::to_string(size.width()) + " x " + std::to_string(size.height()) + " pixels";
}

// A picture beyond the program's limits is refused before anything is decoded.
void checkLimits(const QSize& size)
{
    // An invalid size means the reader could not tell it from the header; the decoder then has the
    // last word.
    if (!size.isValid())
        return;
    if (size.width() > maxPictureSide || size.height() > maxPictureSide)
        throw std::runtime_error("the picture is " + sizeText(size) + ", more than the limit of " +
                                 std::to_string(maxPictureSide) + " pixels a side");
    // 64-bit so that a side product such as 40000 x 40000 x 4 does not overflow int.
    const std::int64_t bytes = std::int64_t(size.width()) * size.height() * 4;
    if (bytes > maxPictureBytes)
        throw std::runtime_error("the picture is " + sizeText(size) + " and would need " +
                                 std::to_string(bytes >> 20) + " MiB, more than the limit of " +
                                 std::to_string(maxPictureBytes >> 20) + " MiB a picture");
}

// Bytes enough for every header the claim check reads.
constexpr qint64 headBytes = 4096;

// What every picture read goes through, from a file or from memory: the toolkit's allocation
// limit replaced by the program's limits, and the header's claim checked before decoding.
void checkBeforeDecoding(QImageReader& reader, const QByteArray& head, std::int64_t byteCount)
{
    // The toolkit's own allocation limit (128 MiB) refuses ordinary large photos; the program's
    // limits apply instead.
    QImageReader::setAllocationLimit(int(maxPictureBytes >> 20));
    // An empty file is refused before the reader is asked for a size.
    if (byteCount == 0)
        throw std::runtime_error("the file is empty");
    // The size comes from the header alone; both checks run before read, where the pixels are
    // allocated.
    const QSize size = reader.size();
    checkLimits(size);
    checkPictureClaim(reader.format(), size, head, byteCount, pictureDecodeBudget());
}

// The BMP reader leaves the pixels its data does not reach (runs that end early, skipped areas)
// as the heap held them; given a blank picture of the shape it decodes to, it decodes into that.
bool readInto(QImageReader& reader, QImage& image)
{
    // QImageReader may decode into the given image when its size and format match what it reads,
    // so unreached pixels stay zero. A zeroed image that could not be allocated is left null and
    // read allocates as usual.
    if (reader.format() == "bmp") {
        const QSize size = reader.size();
        const QImage::Format format = reader.imageFormat();
        if (size.isValid() && format != QImage::Format_Invalid) {
            image = QImage(size, format);
            if (!image.isNull())
                image.fill(0);
        }
    }
    return reader.read(&image);
}

} // namespace

// The warning to show before saving when the format will shrink or reduce the picture; an empty
// string when nothing is lost. "An" precedes ICO, CUR and XBM, "A" precedes PBM and WBMP.
std::string pictureSaveLoss(const Bitmap& picture, const QString& fileName)
{
    const QByteArray type = fileType(fileName);
    const std::string name = type.toUpper().toStdString();
    constexpr int maxIconSide = 256;
    if ((type == "ico" || type == "cur") && (picture.getWidth() > maxIconSide || picture.getHeight() > maxIconSide))
        return "An " + name + " file holds at most " + std::to_string(maxIconSide) + " x " +
               std::to_string(maxIconSide) + " pixels: the " + std::to_string(picture.getWidth()) + " x " +
               std::to_string(picture.getHeight()) + " picture is shrunk to fit.";
    if ((type == "xbm" || type == "pbm" || type == "wbmp") && picture.getPixelFormat() != PixelFormat::Gray1)
        return "A" + std::string(type == "xbm" ? "n " : " ") + name +
               " file holds black and white only: the picture is reduced to 1 bit a pixel.";
    return {};
}

bool canSavePicture(const QString& fileName)
{
    const QByteArray type = fileType(fileName);
    return !type.isEmpty() && savableTypes().count(type) > 0;
}

// GIF keeps alpha only when its option is on, and then only as fully transparent or opaque.
bool pictureKeepsAlpha(const QString& fileName, const PictureSaveOptions& options)
{
    const QByteArray type = fileType(fileName);
    if (type == gifType)
        return options.gifTransparency;
    return type == "png" || isTiff(type) || type == "webp" || type == "ico";
}

namespace {

// 24-bit colour without an alpha plane as a binary PPM, the bytes the toolkit's writer gives, in
// one buffer of the final size: no platform image, no growing buffer.
bool isPlainColourPpm(const Bitmap& picture, const QByteArray& type)
{
    return type == "ppm" && picture.getPixelFormat() == PixelFormat::Rgb24 && !picture.getHasAlphaChannel();
}

// A 3 x 2 picture gives the 11-byte header "P6\n3 2\n255\n" and 2 rows of 9 bytes, 29 bytes in
// all; each row goes through pngrows::reverseTriples straight into its place, so every
// uninitialised byte is written.
QByteArray encodePlainColourPpm(const Bitmap& picture)
{
    const QByteArray header =
        "P6\n" + QByteArray::number(picture.getWidth()) + ' ' + QByteArray::number(picture.getHeight()) + "\n255\n";
    const qsizetype rowBytes = qsizetype(picture.getWidth()) * 3;
    QByteArray bytes(header.size() + rowBytes * picture.getHeight(), Qt::Uninitialized);
    std::memcpy(bytes.data(), header.data(), std::size_t(header.size()));
    auto* out = reinterpret_cast<std::uint8_t*>(bytes.data()) + header.size();
    for (int y = 0; y < picture.getHeight(); ++y, out += rowBytes)
        pngrows::reverseTriples(picture.getScanLine(y), out, picture.getWidth());
    return bytes;
}

} // namespace

// The PPM path is tried first; TIFF goes through the platform image to libtiff; every type not
// handled here goes to the toolkit.
QByteArray encodePicture(const Bitmap& picture, const QByteArray& type, const PictureSaveOptions& options)
{
    if (isPlainColourPpm(picture, type))
        return encodePlainColourPpm(picture);
    if (type == gifType) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        writeGif(picture, buffer, options.gifTransparency);
        return bytes;
    }
    if (isTiff(type))
        return encodeTiff(toPlatformImage(picture), options.tiffCompression);
    return encodeWithToolkit(picture, type, options);
}

// errno is cleared before each step so that a stale value from an earlier call is not reported;
// cancelWriting drops the temporary file and leaves the target as it was.
void writeFileAtomically(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // The toolkit does not always carry the system's reason along; errno still holds it.
        const int error = errno;
        const QString reason = file.errorString();
        file.cancelWriting();
        throw std::runtime_error(error != 0 ? std::strerror(error) : reason.toStdString());
    }
    // commit syncs and renames; until then the target is untouched.
    errno = 0;
    if (!file.commit()) {
        const int error = errno;
        throw std::runtime_error(error != 0 ? std::strerror(error) : file.errorString().toStdString());
    }
}

// Extension, support and emptiness are checked before any encoding. bad_alloc is caught before
// std::exception, from which it derives, to give a plainer message.
void savePicture(const Bitmap& picture, const QString& fileName, const PictureSaveOptions& options)
{
    const QByteArray type = fileType(fileName);
    if (type.isEmpty())
        failSave(fileName, "the file name has no extension to choose the picture format by (known: " +
                               typeList() + ")");
    if (!canSavePicture(fileName))
        failSave(fileName,
                 "the file type \"" + type.toStdString() + "\" is not supported (known: " + typeList() + ")");
    if (picture.isEmpty())
        failSave(fileName, "the picture is empty");
    try {
        writeFileAtomically(fileName, encodePicture(picture, type, options));
    } catch (const std::bad_alloc&) {
        failSave(fileName, "there is not enough memory to encode the picture");
    } catch (const std::exception& error) {
        failSave(fileName, error.what());
    }
}

// One-bit images are kept when index 0 is black and 1 white, flipped when the table is reversed,
// and expanded to 32 bits otherwise, with alpha when any table entry is not opaque.
QImage normalizedForBuffer(const QImage& image)
{
    if (image.format() != QImage::Format_Mono && image.format() != QImage::Format_MonoLSB)
        return image;
    const QList<QRgb> blackWhite{qRgb(0, 0, 0), qRgb(255, 255, 255)};
    const QList<QRgb> whiteBlack{qRgb(255, 255, 255), qRgb(0, 0, 0)};
    QList<QRgb> table = image.colorTable();
    for (QRgb& entry : table)
        entry = qAlpha(entry) == 255 ? (entry | 0xFF000000u) : entry;
    if (table == blackWhite)
        return image;
    if (table == whiteBlack) {
        // The conversion also turns MonoLSB into Mono; inverting the bits keeps every pixel's
        // colour once the table is swapped to black then white.
        QImage flipped = image.convertToFormat(QImage::Format_Mono);
        flipped.invertPixels();
        flipped.setColorTable(blackWhite);
        return flipped;
    }
    const bool transparent = std::any_of(table.begin(), table.end(), [](QRgb c) { return qAlpha(c) < 255; });
    return image.convertToFormat(transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// The checks run only when the file opens; otherwise read fails and readFailure gives the reason.
void loadPicture(const QString& fileName, Bitmap& picture)
{
    QImageReader reader(fileName);
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        try {
            checkBeforeDecoding(reader, file.read(headBytes), file.size());
        } catch (const std::runtime_error& error) {
            failLoad(fileName, error.what());
        }
    }
    QImage image;
    // readTiffExactly may return nothing, and the toolkit's reader then reads the file.
    if (reader.format() == "tiff") {
        if (std::optional<QImage> exact = readTiffExactly(fileName))
            image = std::move(*exact);
    }
    if (image.isNull() && !readInto(reader, image))
        failLoad(fileName, readFailure(fileName, reader));
    try {
        // A bad_alloc here comes from copying into the Bitmap, so the message names the picture's
        // size.
        picture.assign(normalizedForBuffer(image));
    } catch (const std::bad_alloc&) {
        failLoad(fileName, "there is not enough memory for a picture of " + sizeText(image.size()));
    }
}

// The format may be named or left null for the reader to detect. The head is the first 4096 bytes
// or all of them when fewer, and the image is returned without normalising.
QImage decodePicture(const QByteArray& bytes, const char* format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    checkBeforeDecoding(reader, bytes.left(headBytes), bytes.size());
    QImage image;
    if (!readInto(reader, image))
        throw std::runtime_error(reader.error() == QImageReader::UnsupportedFormatError
                                     ? "it is not a picture in a format the program can read"
                                     : "the picture cannot be read: " + reader.errorString().toStdString());
    return image;
}

} // namespace quill
