#pragma once

#include "layers/LayerStack.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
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

// A layers file that cannot be read or written. The message names the file and what is wrong,
// e.g. `Cannot load the layers file "a.lyr": layer 3: picture block offset 912 is past the end of
// the file (800 bytes)`.
class LayersFileError : public std::runtime_error {
public:
    enum class Action : std::uint8_t { Load, Save };
    LayersFileError(Action action, std::string fileName, std::string detail);

    Action action() const { return action_; }
    const std::string& fileName() const { return fileName_; }
    const std::string& detail() const { return detail_; }

private:
    Action action_;
    std::string fileName_;
    std::string detail_;
};

} // namespace quill
