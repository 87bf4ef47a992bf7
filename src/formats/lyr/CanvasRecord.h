#pragma once

#include "layers/LayerStack.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quill {

// A stack's canvas, kept by the layers file only where the layers cannot tell it: appended to
// layer 0's user data, the one place of the format for a program's own data, so that any reader
// keeps it with that layer and a text layer record before it still reads as one. 14 bytes,
// little-endian: width, height (int32), version (uint16), then "QMCV" as the block's last bytes,
// where a reader looks for it.
inline constexpr std::size_t canvasRecordSize = 14;
inline constexpr std::uint16_t canvasRecordVersion = 1;

// The stack's canvas where a stack without one would differ: on screen (layer 0's buffer) or
// flattened and saved (the layers' extent). None when the canvas is absent or both agree with it.
std::optional<CanvasSize> canvasToStore(const LayerStack& stack);

// Layer 0's settings with the record after its own user data, for a canvas canvasToStore gives;
// none otherwise. Throws std::length_error when the user data leaves no room for it.
std::optional<LayerSettings> bottomSettingsWithCanvas(const LayerStack& stack);

// The canvas a user data block ends with: a record of a known version whose sides are 1 to the
// picture limit. Anything else is the layer's own data and stays as it is.
std::optional<CanvasSize> canvasRecordOf(std::span<const std::uint8_t> userData);

// Moves a record at the end of layer 0's user data into the stack's canvas, leaving the layer the
// bytes before it (none when nothing was before it).
void takeCanvasRecord(LayerStack& stack);

} // namespace quill
