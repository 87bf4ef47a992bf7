#pragma once

#include "formats/picture/PictureSaveOptions.h"

#include <QByteArray>

class QImage;

namespace quill {

// Encodes a toolkit image as a TIFF file in memory: 1-bit and 8-bit grey stay grey, colour is
// stored as 8-bit RGB and an alpha channel as unassociated alpha. LZW and deflate use the
// horizontal predictor. Throws std::runtime_error with libtiff's reason on failure.
QByteArray encodeTiff(const QImage& image, TiffCompression compression);

} // namespace quill
