#pragma once

#include <QImage>

#include <optional>

class QString;

namespace quill {

// Reads the TIFF layouts the program writes straight from their rows with libtiff: 1-bit and
// 8-bit grey, 8-bit RGB and RGB with unassociated alpha, one contiguous plane. The toolkit's
// reader goes through premultiplied colour, which changes translucent colours; these layouts keep
// every value. Anything else (or a file that is not a TIFF) gives no image, for the toolkit to read.
std::optional<QImage> readTiffExactly(const QString& fileName);

} // namespace quill
