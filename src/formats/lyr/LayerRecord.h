#pragma once

#include "formats/ByteSink.h"
#include "formats/ByteSource.h"
#include "layers/Layer.h"

#include <cstdint>

namespace quill {

// The property record of one layer in a layers file. Fields, in order, with the first file
// version that holds them:
//   1 visible, visibleBox (bool); transparency, originX, originY (int32); cropped, locked,
//     magnify.enabled (bool); magnify.factor (double); magnify.style (byte)
//   3 magnify.source (byte)
//   1 operation (byte); width, height (int32)
//   3 resampleFilter (byte); useResampleFilter (bool); name (int32 n + n bytes);
//     userDataLength (int32 m) + m bytes when m > 0; mask (bool)
//   4 selectable (bool)
//   6 drawOuter (bool)
//   1 image position (64 bits, low half first), written and read by the file code
// Version 2 has the record of version 1, version 5 that of version 4.

inline constexpr std::int32_t oldestLayersFileVersion = 1;
inline constexpr std::int32_t layersFileVersion = 6;

// Bytes of a whole record (image position included) of `version` with an n-byte name and m bytes
// of user data: 57 + n + m for version 6, 56 + n + m for 4 and 5, 55 + n + m for 3, 43 for 1 and 2.
std::int64_t layerRecordSize(std::int32_t version, std::int64_t nameLength, std::int64_t userDataLength);

// Writes the fields of `version` (everything but the image position).
void writeLayerSettings(ByteSink& sink, const LayerSettings& layer, std::int32_t version);

// Reads the fields of `version` (everything but the image position) into `layer`; fields that the
// version lacks keep their values. A value outside its field's range (a flag that is not 0 or 1,
// a transparency outside 0 to 255, a negative size or length, a length past the end of the data)
// throws FormatError; the layer may then be partly changed. The blend operation is taken as it
// stands, also a value beyond the operations this version knows.
void readLayerSettings(ByteSource& source, std::int32_t version, Layer& layer);

} // namespace quill
