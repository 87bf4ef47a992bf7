#pragma once

#include "pixels/PixelTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill {

class Layer;

// What a text layer was made from, kept with the layer so that it can be drawn again: the text,
// its font and the three options of the text layer dialog.
struct TextLayerRecord {
    std::string text;     // UTF-8; empty: the default caption
    std::string fontName; // UTF-8
    std::int32_t fontSize = 8; // points
    Color color = 0;           // 0x00BBGGRR
    std::uint8_t fontStyle = 0; // bit n: the font style of value n (bold, italic, underline, strike-out)
    bool shadow = true;
    bool antialias = true;
    bool transparentBackground = true;
    friend bool operator==(const TextLayerRecord&, const TextLayerRecord&) = default;
};

inline constexpr std::int32_t textLayerRecordVersion = 1;
// Font sizes a record may hold; anything else is taken as damage.
inline constexpr std::int32_t textLayerMinFontSize = 1;
inline constexpr std::int32_t textLayerMaxFontSize = 1000;

// The record as a layer's user data block, little-endian:
//   magic "QMTX", version (uint16), payload length (uint32), then the payload:
//   text and font name (each a uint32 byte count and UTF-8 bytes), font size (int32),
//   colour (uint32), font style bits (uint8), options (uint8: bit 0 shadow, bit 1 antialias,
//   bit 2 transparent background).
// A later version appends fields to the payload; a reader takes the fields it knows and skips the
// rest, so the version only ever grows.
std::vector<std::uint8_t> encodeTextLayerRecord(const TextLayerRecord& record);
// The record a block holds, or nothing when the block is not one of ours or is damaged.
std::optional<TextLayerRecord> decodeTextLayerRecord(const std::uint8_t* data, std::size_t size);

// The record the layer's user data holds, if any.
std::optional<TextLayerRecord> textLayerRecordOf(const Layer& layer);
// Makes the record the layer's user data. Throws std::logic_error when the layer holds user data
// of someone else's, which is never overwritten.
void attachTextLayerRecord(Layer& layer, const TextLayerRecord& record);
// Makes a text layer an ordinary picture layer: drops the record, leaving any other user data as
// it is. True when there was a record.
bool dropTextLayerRecord(Layer& layer);

} // namespace quill
