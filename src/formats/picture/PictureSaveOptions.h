#pragma once

#include <cstdint>

namespace quill {

enum class TiffCompression : std::uint8_t { None, Lzw, Deflate };

// The choices a format's option dialog offers before a save; the defaults are what a save
// without any dialog writes.
struct PictureSaveOptions {
    int jpegQuality = 90; // 1 (smallest) to 100 (best)
    bool jpegProgressive = false;
    int pngCompressionLevel = 6; // zlib's 0 (none) to 9 (smallest)
    TiffCompression tiffCompression = TiffCompression::Lzw;
    int webpQuality = 90; // 1 to 100, lossy
    bool webpLossless = false;
    bool gifTransparency = true; // pixels with alpha below 128 become the transparent colour

    bool operator==(const PictureSaveOptions&) const = default;
};

} // namespace quill
