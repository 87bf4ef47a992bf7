#pragma once

#include "layers/Layer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quill {

// Everything a layer keeps besides its picture that a user or a file can set: what a record of
// a change to a layer's settings holds. Where the layer was last painted (screenBox, drawInfo)
// follows from these and is left out.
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
    std::shared_ptr<std::uint8_t[]> userData;
    std::int32_t userDataLength = 0;
    Resampling resampleFilter = Resampling::None;
    bool useResampleFilter = false;
    std::string name;
    bool mask = false;
    bool drawOuter = false;
    friend bool operator==(const LayerSettings&, const LayerSettings&) = default;
};

LayerSettings settingsOf(const Layer& layer);
void applySettings(Layer& layer, const LayerSettings& settings);
// Bytes the settings hold, the name's characters included.
std::int64_t settingsBytes(const LayerSettings& settings);

} // namespace quill
