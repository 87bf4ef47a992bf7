#pragma once

#include "pixels/PixelTypes.h"

#include <array>
#include <cstdint>
#include <memory>

// Reading source pixels of any pixel format as the 24-bit colours a layer drawing combines with
// the destination. One reader is chosen per drawing from the source's format and settings; it
// reads a whole run of a row at a time, so no pixel loop asks for the format.
namespace quill {
class Bitmap;
}

namespace quill::render {

// The displayed level of a grey value under a display range (low, high): the value is clamped
// into the range, then trunc((v - origin) / (high - low) × 255), kept to 0..255.
struct GreyRange {
    double origin = 0.0; // trunc(low) for the integer formats, low for Float32
    double lower = 0.0;  // clamp bounds, ordered
    double upper = 0.0;
    double span = 1.0;   // high - low, never 0
    std::uint8_t level(double v) const;
};

// What the readers use of the source, fixed for one drawing.
struct PixelSettings {
    std::array<Rgb, 256> palette{};
    // Gray8: stored value -> displayed level.
    std::array<std::uint8_t, 256> grey{};
    // Rgb24 colour adjustment by stored byte: [0] blue, [1] green, [2] red.
    std::array<std::array<std::uint8_t, 256>, 3> adjust{};
    GreyRange range;
    // Rgb48 colour adjustment: contrast factor and channel offsets in stored order red, green, blue.
    double factor = 1.0;
    std::array<std::int64_t, 3> offsets{};
    // Rgb24: the last column whose pixel can be read as a 4-byte word without leaving the row.
    int lastWordColumn = -1;
};

// Reads `count` pixels of `row` as colours: pixel i is source column columns[i], or column
// first + i when columns is null. Returns the colours: `out`, or the row itself when the pixels
// can be used in place.
using ReadPixelsFn = const Rgb* (*)(const PixelSettings& settings, const std::uint8_t* row,
                                    const std::int32_t* columns, int first, int count, Rgb* out);

struct PixelReader {
    ReadPixelsFn read = nullptr; // null: this source draws nothing (no format, no palette)
    bool blends = false;         // the blend operation applies to these pixels
    bool repeatsRows = false;    // rows may be repeated under a uniform background
    std::unique_ptr<PixelSettings> settings;
};

// The reader for `source` drawn with `op`. For a 24-bit source, `consecutive` asks for a reader of
// one run of columns (columns null); every other reader reads through a column table.
PixelReader makePixelReader(const Bitmap& source, BlendOp op, bool consecutive);

// Colour adjustment of one 24-bit channel: k = trunc((1 + contrast / 10) · 65536) for a contrast of
// 0 or more, else trunc((1 - sqrt(-contrast) / 10) · 65536); the channel becomes
// clamp(((s + offset - 128) · k) / 65536 + 128), the division truncating.
std::uint8_t adjustChannel(int s, std::int32_t offset, std::int32_t contrast);

// The same adjustment of one 16-bit channel: trunc((v + offset - 32768) · f + 32768.0), divided by
// 256 rounding down and clamped, with f = 1 + contrast / 10 or 1 - sqrt(-contrast) / 10.
std::uint8_t adjustChannel16(int v, std::int64_t offset, double factor);
double contrastFactor(std::int32_t contrast);

} // namespace quill::render
