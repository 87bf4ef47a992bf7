#include "view/LayerView.h"

#include "layers/LayersFile.h"

#include <QFileDevice>
#include <QIODevice>
#include <QString>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill {

namespace {

std::vector<const Layer*> layerPointers(const std::vector<std::unique_ptr<Layer>>& layers)
{
    std::vector<const Layer*> pointers;
    pointers.reserve(layers.size());
    for (const auto& layer : layers)
        pointers.push_back(layer.get());
    return pointers;
}

// Messages name a device by its file when it is one.
std::string deviceName(const QIODevice& device)
{
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    return file && !file->fileName().isEmpty() ? file->fileName().toStdString() : std::string("stream");
}

} // namespace

void LayerView::layersSaveToStream(QIODevice& device, std::int32_t codec) const
{
    writeLayersToDevice(device, layerPointers(layers_), codec);
}

void LayerView::layersSaveToFile(const QString& fileName, std::int32_t codec) const
{
    writeLayersFile(fileName.toStdString(), layers_, codec);
}

bool LayerView::layersLoadFromStream(QIODevice& device)
{
    return finishLayersLoad(loadLayersFromDevice(layers_, device, deviceName(device)));
}

bool LayerView::layersLoadFromFile(const QString& fileName)
{
    return finishLayersLoad(loadLayersFile(layers_, fileName.toStdString()));
}

bool LayerView::isLayersFile(QIODevice& device)
{
    return quill::isLayersFile(device);
}

void LayerView::layersReplaceAll(std::vector<std::unique_ptr<Layer>> layers)
{
    if (layers.empty())
        throw std::invalid_argument("A stack needs at least one layer");
    layers_.swap(layers);
    finishLayersLoad(LayersFileStatus::Loaded);
}

bool LayerView::finishLayersLoad(LayersFileStatus status)
{
    if (status == LayersFileStatus::NotLayersFile)
        return false;
    if (status == LayersFileStatus::NoVersion) {
        update();
        return false;
    }
    // The reader hands over layers of its own making; they must answer to this view.
    for (auto& layer : layers_)
        layer->owner = this;
    // Set directly: the top layer is current even when it is not selectable, where
    // setLayersCurrent would walk down past it.
    layersCurrent_ = getLayersCount() - 1;
    doLayersSync();
    notifyBitmapChanged();
    update();
    return true;
}

} // namespace quill
