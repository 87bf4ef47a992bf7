#pragma once

#include "formats/FileError.h"
#include "formats/picture/PictureSaveOptions.h"

#include <QByteArray>

#include <cstdint>
#include <string>

class QImage;
class QString;

namespace quill {

class Bitmap;

// Encodes the picture in the format a file type names ("png", "jpg", "tif", "gif", ...): GIF
// through giflib, TIFF through libtiff, every other type through the toolkit's image writers, with
// the options that apply to that format. An alpha plane goes along where the format can hold it.
// Throws std::runtime_error with the reason.
QByteArray encodePicture(const Bitmap& picture, const QByteArray& type, const PictureSaveOptions& options = {});

// Saves the picture in the format its extension names (case does not matter). The whole file is
// encoded in memory first and the target is replaced only once every byte of it was written and
// flushed: a failure (a full disk included) leaves an existing file as it was and creates none.
// Throws FileError.
void savePicture(const Bitmap& picture, const QString& fileName, const PictureSaveOptions& options = {});

// Whether a file of the type the file name's extension names keeps an alpha plane as savePicture
// writes it with these options (PNG, TIFF, WebP, ICO; GIF when it keeps transparency).
bool pictureKeepsAlpha(const QString& fileName, const PictureSaveOptions& options);

// What saving the picture in the type the file name's extension names loses that the user may not
// expect, as a sentence ("An ICO file holds at most 256 x 256 pixels: ..."); empty when nothing.
std::string pictureSaveLoss(const Bitmap& picture, const QString& fileName);

// Whether savePicture knows the type that the file name's extension names.
bool canSavePicture(const QString& fileName);

// Writes the bytes to the file through a temporary file that replaces it only when complete.
// Throws std::runtime_error with the system's reason ("No space left on device", ...).
void writeFileAtomically(const QString& fileName, const QByteArray& bytes);

// Reads a picture file in any format the toolkit's image readers know (by extension, else by
// content), within the program's picture limits, into `picture` (pixel format, size, palette and
// alpha plane as the file holds them, see Bitmap::assign; a two-colour picture is 1-bit only when
// its colours are black and white). On failure `picture` is left as it was and FileError is
// thrown.
//
// The file is untrusted: before anything is decoded, its header's picture size is held to the
// limits, to what the file's bytes can hold and to the memory the machine can spare (see
// checkPictureClaim). An empty file is refused as such.
void loadPicture(const QString& fileName, Bitmap& picture);

// A picture held in memory (the clipboard's), read under the same rules as a file, in the
// format given or else the one its bytes show. Throws std::runtime_error with the reason.
QImage decodePicture(const QByteArray& bytes, const char* format = nullptr);

// A decoded toolkit image in a form Bitmap::assign takes without loss: a 1-bit image whose colour
// table is not black-and-white either gets its bits flipped (white, black) or becomes 32-bit.
QImage normalizedForBuffer(const QImage& image);

} // namespace quill
