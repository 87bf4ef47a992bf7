#pragma once

#include "pixels/PixelTypes.h"

#include <QImage>

namespace quill {

// The toolkit layout whose rows match the pixel format byte for byte (Gray1, Palette8, Gray8 and
// Rgb24); Format_Invalid for the formats the toolkit has no such layout for.
QImage::Format directImageFormat(PixelFormat format);

// Puts the picture in one of those direct layouts: MonoLSB becomes Mono, every other layout BGR888.
// A picture already in a direct layout (or null) is left alone, not even reassigned, so a painter
// working on it keeps its target.
void convertToDirectImageFormat(QImage& image);

} // namespace quill
