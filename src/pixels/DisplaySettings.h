#pragma once

#include <array>
#include <cstdint>

namespace quill {

// How a picture's values are shown, kept with the picture but not part of its pixels: the value
// range drawn from black to white (grey and float pictures), per-channel brightness offsets and a
// contrast. A copy of the picture carries them along, so that it draws as the original did.
struct DisplaySettings {
    double blackValue = 0.0;
    double whiteValue = 0.0;
    // 0 red, 1 green, 2 blue, 3 unused by drawing.
    std::array<std::int32_t, 4> channelOffset{};
    // Whether drawing applies the offsets; follows them when they are set, stored as is by files.
    bool channelOffsetActive = false;
    std::int32_t contrast = 0;
    friend bool operator==(const DisplaySettings&, const DisplaySettings&) = default;
};

} // namespace quill
