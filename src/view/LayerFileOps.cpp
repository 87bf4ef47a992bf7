/*
 * Saves the layer stack to a device or file through the layers-file format, and loads it back.
 * Every load path, including layersReplaceAll, ends in finishLayersLoad, which decides whether the
 * view repaints and what the caller gets back.
 */
#include "view/LayerView.h"

#include "formats/lyr/LayersFile.h"

#include <QFileDevice>
#include <QIODevice>
#include <QString>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill {

namespace {

// Messages name a device by its file when it is one.
std::string deviceName(const QIODevice& device)
{
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    // A file device with an empty file name is named "stream", the same as any other device.
    return file && !file->fileName().isEmpty() ? file->fileName().toStdString() : std::string("stream");
}

} // namespace

void LayerView::layersSaveToStream(QIODevice& device, std::int32_t codec) const
{
    writeLayersToDevice(device, stack_.pointers(), codec);
}

void LayerView::layersSaveToFile(const QString& fileName, std::int32_t codec) const
{
    writeLayersFile(fileName.toStdString(), stack_, codec);
}

bool LayerView::layersLoadFromStream(QIODevice& device)
{
    // The device name only labels messages; the status returned by the load decides the result.
    return finishLayersLoad(loadLayersFromDevice(stack_, device, deviceName(device)));
}

bool LayerView::layersLoadFromFile(const QString& fileName)
{
    return finishLayersLoad(loadLayersFile(stack_, fileName.toStdString()));
}

bool LayerView::isLayersFile(QIODevice& device)
{
    return quill::isLayersFile(device);
}

void LayerView::layersReplaceAll(LayerStack layers)
{
    stack_.replaceAll(std::move(layers));
    // A replaced stack is treated as a successful load, so it gets the same sync, notification and
    // repaint.
    finishLayersLoad(LayersFileStatus::Loaded);
}

bool LayerView::finishLayersLoad(LayersFileStatus status)
{
    // Returns before any repaint, since the stack was not touched.
    if (status == LayersFileStatus::NotLayersFile)
        return false;
    if (status == LayersFileStatus::NoVersion) {
        // A file without a version still repaints but reports failure, and the layers are not
        // synced.
        update();
        return false;
    }
    // The stack made the top layer current, even when it is not selectable.
    doLayersSync();
    notifyBitmapChanged();
    update();
    return true;
}

} // namespace quill
