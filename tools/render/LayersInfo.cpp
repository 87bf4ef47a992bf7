#include "LayersInfo.h"

#include <QJsonArray>
#include <QString>

namespace quill {

namespace {

QJsonObject magnifyInfo(const Magnification& magnify)
{
    return {{"enabled", magnify.enabled},
            {"factor", magnify.factor},
            {"style", int(magnify.style)},
            {"source", int(magnify.source)}};
}

QJsonObject bitmapInfo(const Bitmap& bitmap)
{
    return {{"width", bitmap.getWidth()},
            {"height", bitmap.getHeight()},
            {"pixelFormat", int(bitmap.getPixelFormat())},
            {"hasAlpha", bitmap.getHasAlphaChannel()}};
}

QJsonObject layerInfo(const Layer& layer)
{
    return {{"visible", layer.visible},
            {"visibleBox", layer.visibleBox},
            {"transparency", layer.transparency},
            {"originX", layer.originX},
            {"originY", layer.originY},
            {"cropped", layer.cropped},
            {"locked", layer.locked},
            {"magnify", magnifyInfo(layer.magnify)},
            {"operation", int(layer.operation)},
            {"width", layer.width},
            {"height", layer.height},
            {"resampleFilter", int(layer.resampleFilter)},
            {"useResampleFilter", layer.useResampleFilter},
            {"name", QString::fromStdString(layer.name)},
            {"userDataLength", layer.userDataLength},
            {"mask", layer.mask},
            {"selectable", layer.selectable},
            {"drawOuter", layer.drawOuter},
            {"bitmap", bitmapInfo(layer.getBitmap())}};
}

} // namespace

QJsonObject layersInfo(const LoadedLayers& file)
{
    QJsonArray layers;
    for (const auto& layer : file.layers)
        layers.append(layerInfo(*layer));
    return {{"version", file.version}, {"codec", file.codec}, {"layers", layers}};
}

QJsonObject openRasterInfo(const LoadedOpenRaster& file)
{
    QJsonArray layers;
    for (const auto& layer : file.layers)
        layers.append(layerInfo(*layer));
    return {{"format", "openraster"}, {"width", file.canvasWidth}, {"height", file.canvasHeight}, {"layers", layers}};
}

} // namespace quill
