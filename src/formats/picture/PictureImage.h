#pragma once

#include <QImage>

namespace quill {

class Bitmap;

// A platform image holding the buffer's picture for the toolkit's writers: Rgb24 as
// Format_BGR888, Gray8 as Format_Grayscale8, Gray1 as Format_Mono (a set bit white), Palette8 as
// Format_Indexed8 with its palette; other formats as they convert to Rgb24. With an alpha plane
// the image is Format_ARGB32 carrying it. An empty buffer gives a null image.
QImage toPlatformImage(const Bitmap& bitmap);

} // namespace quill
