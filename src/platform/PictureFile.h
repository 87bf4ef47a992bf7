#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class QString;

namespace quill {

class Bitmap;

// A picture file that cannot be read or written. The message names the file and the reason, e.g.
// `Cannot save the picture "out.xyz": the file type "xyz" is not supported`.
class PictureFileError : public std::runtime_error {
  public:
    enum class Action : std::uint8_t { Load, Save };
    PictureFileError(Action action, std::string fileName, std::string reason);

    Action action() const { return action_; }
    const std::string& fileName() const { return fileName_; }
    const std::string& reason() const { return reason_; }

  private:
    Action action_;
    std::string fileName_;
    std::string reason_;
};

// Saves the picture in the format its extension names (case does not matter): "gif" through
// giflib, every other type the toolkit's image writers know (png, jpg/jpeg, bmp, tif/tiff, webp,
// ...) through them. An alpha plane goes along where the format can hold it. The file is replaced
// only once the whole picture was written: a failure leaves an existing file as it was and
// creates none. Throws PictureFileError.
void savePicture(const Bitmap& picture, const QString& fileName);

// Whether savePicture knows the type that the file name's extension names.
bool canSavePicture(const QString& fileName);

// Reads a picture file in any format the toolkit's image readers know (by extension, else by content),
// within the readers' allocation limit, into `picture` (pixel format, size, palette and alpha
// plane as the file holds them, see Bitmap::assign). On failure `picture` is left as it was and
// PictureFileError is thrown.
void loadPicture(const QString& fileName, Bitmap& picture);

} // namespace quill
