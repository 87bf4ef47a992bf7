/*
 * Converts between a Layer and the LayerSettings base it is built on by slicing, and estimates the
 * memory one settings value holds.
 */
#include "layers/LayerSettings.h"

#include "layers/Layer.h"

#include <algorithm>

namespace quill {

LayerSettings settingsOf(const Layer& layer)
{
    return static_cast<const LayerSettings&>(layer);
}

void applySettings(Layer& layer, const LayerSettings& settings)
{
    static_cast<LayerSettings&>(layer) = settings;
}

std::int64_t settingsBytes(const LayerSettings& settings)
{
    // A negative userDataLength adds nothing to the total.
    return std::int64_t(sizeof(LayerSettings)) + std::int64_t(settings.name.capacity()) +
           std::max<std::int64_t>(settings.userDataLength, 0);
}

} // namespace quill
