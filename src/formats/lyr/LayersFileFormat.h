#pragma once

#include "formats/FileError.h"
#include "layers/LayerStack.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quill {

// A layers file: a 25-byte header (the magic, version, picture codec and layer count, int32 each
// after the magic), one property record per layer (LayerRecord.h), then one picture block per
// layer at the position its record names. All integers are little-endian.

inline constexpr char layersFileMagic[] = "QUILLMOORLYRS";
inline constexpr std::size_t layersFileMagicSize = sizeof(layersFileMagic) - 1;
inline constexpr std::int64_t layersHeaderSize = 25;

// Picture codecs of the header: raw blocks (an int32 length, then a zlib stream of the raw buffer
// block, RawBlock.h) or picture file types of the image I/O platform, of which PNG is used. A
// request for TIFF is stored and encoded as PNG.
inline constexpr std::int32_t rawCodec = -1;
inline constexpr std::int32_t tiffCodec = 1;
inline constexpr std::int32_t pngCodec = 8;

// A sequential stream above this size is refused rather than read into memory.
inline constexpr std::int64_t maxLayersFileSize = std::int64_t(1) << 32;

} // namespace quill
