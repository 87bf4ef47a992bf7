#include "layers/LayerSettings.h"

#include <algorithm>

namespace quill {

LayerSettings settingsOf(const Layer& layer)
{
    return {layer.width,     layer.height,         layer.visible,        layer.visibleBox,
            layer.transparency, layer.originX,     layer.originY,        layer.cropped,
            layer.locked,    layer.selectable,     layer.magnify,        layer.operation,
            layer.userData,  layer.userDataLength, layer.resampleFilter, layer.useResampleFilter,
            layer.name,      layer.mask,           layer.drawOuter};
}

void applySettings(Layer& layer, const LayerSettings& settings)
{
    layer.width = settings.width;
    layer.height = settings.height;
    layer.visible = settings.visible;
    layer.visibleBox = settings.visibleBox;
    layer.transparency = settings.transparency;
    layer.originX = settings.originX;
    layer.originY = settings.originY;
    layer.cropped = settings.cropped;
    layer.locked = settings.locked;
    layer.selectable = settings.selectable;
    layer.magnify = settings.magnify;
    layer.operation = settings.operation;
    layer.userData = settings.userData;
    layer.userDataLength = settings.userDataLength;
    layer.resampleFilter = settings.resampleFilter;
    layer.useResampleFilter = settings.useResampleFilter;
    layer.name = settings.name;
    layer.mask = settings.mask;
    layer.drawOuter = settings.drawOuter;
}

std::int64_t settingsBytes(const LayerSettings& settings)
{
    return std::int64_t(sizeof(LayerSettings)) + std::int64_t(settings.name.capacity()) +
           std::max<std::int64_t>(settings.userDataLength, 0);
}

} // namespace quill
