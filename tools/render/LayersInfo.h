#pragma once

#include "layers/LayersFileReader.h"
#include "layers/OpenRaster.h"

#include <QJsonObject>

namespace quill {

// A layers file as JSON: {"version", "codec", "layers": [...]}, each layer's record field under
// its name in the code (magnify as an object), enumerations as their numeric values, and
// "bitmap" {"width", "height", "pixelFormat", "hasAlpha"} for its picture.
QJsonObject layersInfo(const LoadedLayers& file);

// An OpenRaster file the same way: {"format": "openraster", "width", "height", "layers": [...]}.
QJsonObject openRasterInfo(const LoadedOpenRaster& file);

} // namespace quill
