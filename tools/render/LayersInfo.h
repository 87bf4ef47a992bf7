#pragma once

#include "document/StackFile.h"

#include <ostream>

namespace quill {

// Writes a layers file as indented JSON: {"codec", "layers": [...], "version"}, each layer's
// record field under its name in the code (magnify as an object), enumerations as their numeric
// values, and "bitmap" {"width", "height", "pixelFormat", "hasAlpha"} for its picture. The text is
// written as it is made, so a file of many layers needs no document of them all in memory.
void writeLayersInfo(std::ostream& out, const OpenedStack& file);

// An OpenRaster file the same way: {"format": "openraster", "height", "layers": [...], "width"}.
void writeOpenRasterInfo(std::ostream& out, const OpenedStack& file);

} // namespace quill
