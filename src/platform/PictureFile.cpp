/*
 * Saves and loads pictures through the toolkit's image readers and writers, with GIF written by
 * giflib instead. Saving checks the extension against the writable types, writes into a QSaveFile
 * and commits it only after the writer succeeded. Loading reads into a QImage first and hands it
 * to the bitmap only on success. Every failure leaves as a PictureFileError that names the file
 * and a reason.
 */
#include "platform/PictureFile.h"

#include "layers/Bitmap.h"
#include "platform/GifWriter.h"
#include "platform/PictureImage.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <set>
#include <stdexcept>
#include <string>

namespace quill {

namespace {

[[noreturn]] void failSave(const QString& fileName, const std::string& reason)
{
    throw PictureFileError(PictureFileError::Action::Save, fileName.toStdString(), reason);
}

[[noreturn]] void failLoad(const QString& fileName, const std::string& reason)
{
    throw PictureFileError(PictureFileError::Action::Load, fileName.toStdString(), reason);
}

// The toolkit's GIF plugin only reads; GIF files are written with giflib.
const QByteArray gifType = "gif";

// The text after the last dot, lower-cased: "Photo.PNG" gives "png", "a.tar.gz" gives "gz", and a
// name without a dot gives an empty type.
QByteArray fileType(const QString& fileName)
{
    return QFileInfo(fileName).suffix().toLower().toUtf8();
}

// Built anew on each call; the set sorts the names and drops duplicates, so typeList names each
// type once, in order.
std::set<QByteArray> savableTypes()
{
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    std::set<QByteArray> types(formats.begin(), formats.end());
    types.insert(gifType);
    return types;
}

std::string typeList()
{
    std::string list;
    for (const QByteArray& type : savableTypes())
        list += (list.empty() ? "" : ", ") + type.toStdString();
    return list;
}

void writeWithToolkit(const Bitmap& picture, const QByteArray& type, QIODevice& device)
{
    QImageWriter writer(&device, type);
    if (!writer.write(toPlatformImage(picture)))
        throw std::runtime_error("the " + type.toStdString() +
                                 " writer failed: " + writer.errorString().toStdString());
}

// Readers refuse pictures beyond their allocation limit with a vague message; say so plainly.
std::string readFailure(const QString& fileName, const QImageReader& reader)
{
    if (!QFileInfo::exists(fileName))
        return "the file does not exist";
    const QSize size = reader.size();
    // allocationLimit is in MiB, so the shift turns it into bytes; 0 means the reader has no
    // limit, which the limit > 0 test skips. Example: 256 MiB is 268435456 bytes, while 10000 x
    // 8000 pixels at 4 bytes each need 320000000, so the size message is given.
    const std::int64_t limit = std::int64_t(QImageReader::allocationLimit()) << 20;
    if (size.isValid() && limit > 0 && std::int64_t(size.width()) * size.height() * 4 > limit)
        return "the picture is " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
               " pixels, more than the reader's memory limit of " +
               std::to_string(QImageReader::allocationLimit()) + " MiB allows";
    switch (reader.error()) {
    case QImageReader::FileNotFoundError:
        return "it cannot be opened";
    case QImageReader::UnsupportedFormatError:
        return "it is not a picture in a format the program can read";
    default:
        return "the picture cannot be read: " + reader.errorString().toStdString();
    }
}

} // namespace

// The base message is built from fileName and reason before the member initialisers move them,
// because the base class is initialised first.
PictureFileError::PictureFileError(Action action, std::string fileName, std::string reason)
    : std::runtime_error(
          std::string(action == Action::Load ? "Cannot load the picture \"" : "Cannot save the picture \"") +
          fileName + "\": " + reason),
      action_(action), fileName_(std::move(fileName)), reason_(std::move(reason))
{
}

bool canSavePicture(const QString& fileName)
{
    const QByteArray type = fileType(fileName);
    return !type.isEmpty() && savableTypes().count(type) > 0;
}

void savePicture(const Bitmap& picture, const QString& fileName)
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
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        failSave(fileName, file.errorString().toStdString());
    try {
        if (type == gifType)
            writeGif(picture, file);
        else
            writeWithToolkit(picture, type, file);
    } catch (const std::exception& error) {
        // Drops the temporary file, so the target stays as it was, before the error is passed on.
        file.cancelWriting();
        failSave(fileName, error.what());
    }
    // Until the commit the target is untouched; the commit renames the finished file into place.
    if (!file.commit())
        failSave(fileName, file.errorString().toStdString());
}

void loadPicture(const QString& fileName, Bitmap& picture)
{
    QImageReader reader(fileName);
    QImage image;
    // The picture is touched only after a successful read, so a failure leaves it as it was.
    if (!reader.read(&image))
        failLoad(fileName, readFailure(fileName, reader));
    picture.assign(image);
}

} // namespace quill
