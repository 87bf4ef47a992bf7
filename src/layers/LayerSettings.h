#pragma once

#include "pixels/PixelTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quill {

class Layer;

// Magnifying-lens behaviour of a layer.
struct Magnification {
    bool enabled = false;
    double factor = 2.0;
    MagnifyStyle style = MagnifyStyle::Rectangle;
    MagnifySource source = MagnifySource::Canvas;
    friend bool operator==(const Magnification&, const Magnification&) = default;
};

// Everything a layer keeps besides its picture that a user or a file can set: what a record of
// a change to a layer's settings holds. A Layer is built on these, so a field added here is
// copied, compared, reset and recorded for undo without further edits.
struct LayerSettings {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool visible = true;
    bool visibleBox = true;
    std::int32_t transparency = 255;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    bool cropped = false;
    bool locked = false;
    bool selectable = true;
    Magnification magnify;
    BlendOp operation = BlendOp::Normal;
    // Shared so that a copy made by Layer::assign keeps seeing the bytes after its source is gone.
    std::shared_ptr<std::uint8_t[]> userData;
    // Length of userData when this layer owns the block; 0 when it owns none.
    std::int32_t userDataLength = 0;
    Resampling resampleFilter = Resampling::None;
    bool useResampleFilter = false;
    std::string name; // UTF-8
    bool mask = false;
    bool drawOuter = false;
    friend bool operator==(const LayerSettings&, const LayerSettings&) = default;
};

// The layer's settings, sliced off it.
LayerSettings settingsOf(const Layer& layer);
// Puts every setting in place; the picture is left as it is.
void applySettings(Layer& layer, const LayerSettings& settings);
// Bytes the settings hold, the name's characters included.
std::int64_t settingsBytes(const LayerSettings& settings);

} // namespace quill
