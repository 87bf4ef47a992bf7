#pragma once

#include <memory>

class QMimeData;

namespace quill {

class Bitmap;

// The program's own clipboard format: the raw buffer block of the layers file, which keeps the
// pixel format and the alpha plane exactly.
inline constexpr char rawPictureMimeType[] = "application/x-quillmoor-raw";

// The picture in three clipboard formats: the raw block, PNG with its alpha, and a plain image
// for programs that take nothing else.
std::unique_ptr<QMimeData> pictureMimeData(const Bitmap& picture);

// Reads the first available of the raw block, PNG and any image into `picture`; false, with the
// picture unchanged, when the data holds none of them. A picture type that is offered but cannot
// be read (damaged, or beyond the limits a picture file is held to) throws std::runtime_error
// with the reason, the picture unchanged. A PNG or plain image becomes 24-bit with its alpha as
// the alpha plane (1-bit black-and-white stays 1-bit).
bool pictureFromMimeData(const QMimeData& data, Bitmap& picture);

// The same on the system clipboard.
void copyPictureToClipboard(const Bitmap& picture);
bool pastePictureFromClipboard(Bitmap& picture);

} // namespace quill
