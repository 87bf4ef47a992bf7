#include "view/LayerView.h"

#include <QImage>

#include <stdexcept>
#include <string>

namespace quill {

namespace {

[[noreturn]] void throwIndexError(std::int32_t index)
{
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

// The first working buffer: a 24-bit platform bitmap of the client size, starting black.
std::unique_ptr<Bitmap> makeInitialBuffer(std::int32_t width, std::int32_t height)
{
    auto image = std::make_unique<QImage>(width, height, QImage::Format_BGR888);
    image->fill(0);
    auto buffer = std::make_unique<Bitmap>();
    buffer->wrapPlatformBitmap(std::move(image), true);
    return buffer;
}

} // namespace

LayerView::LayerView(Color background) : background_(background)
{
    auto layer = std::make_unique<Layer>(this, makeInitialBuffer(clientWidth_, clientHeight_));
    layer->visibleBox = false;
    layer->locked = true;
    layers_.push_back(std::move(layer));
    layersWidth_ = layers_.front()->getBitmap().getWidth();
    layersHeight_ = layers_.front()->getBitmap().getHeight();
    lastWorkSize_ = {layersWidth_, layersHeight_};
    updateLimits();
}

// The working buffer is the current layer's own buffer, so there is nothing to store back or
// synchronise before the layers go.
LayerView::~LayerView() = default;

Layer& LayerView::getLayer(std::int32_t index)
{
    if (index < 0 || index >= getLayersCount())
        throwIndexError(index);
    return *layers_[std::size_t(index)];
}

const Layer& LayerView::getLayer(std::int32_t index) const
{
    if (index < 0 || index >= getLayersCount())
        throwIndexError(index);
    return *layers_[std::size_t(index)];
}

std::int32_t LayerView::indexOfLayer(const Layer* layer) const
{
    for (std::size_t i = 0; i < layers_.size(); ++i)
        if (layers_[i].get() == layer)
            return std::int32_t(i);
    return -1;
}

bool LayerView::hasMaskAbove(std::int32_t index) const
{
    return index >= 0 && index + 1 < getLayersCount() && layers_[std::size_t(index) + 1]->mask;
}

// A platform selection would be saved before and restored after the change of layer; this view
// has no selection of its own.
void LayerView::setLayersCurrent(std::int32_t index)
{
    if (index < 0 || index >= getLayersCount() || index == layersCurrent_)
        return;
    // Walk down to a selectable layer; layer 0 becomes current even when it is not selectable.
    while (index > 0 && !layers_[std::size_t(index)]->selectable)
        --index;
    layersCurrent_ = index;
    notifyBitmapChanged();
    update();
}

// The platform would swap the selection base with its alternate setting around the handler;
// there is no selection here, so the handler is simply called.
void LayerView::doLayerNotify(std::int32_t layer, LayerEvent event)
{
    if (onLayerNotify)
        onLayerNotify(*this, layer, event);
}

QImage* LayerView::getPlatformBitmapHandle()
{
    Bitmap& work = getWorkBitmap();
    return work.getLocation() == Location::PlatformBitmap ? work.getPlatformBitmap() : nullptr;
}

void LayerView::clear()
{
    Bitmap& work = getWorkBitmap();
    work.fill(double(background_));
    work.removeAlphaChannel(false);
    update();
}

// A running transition effect of the platform would be stopped here; this view has none.
void LayerView::blank()
{
    Bitmap& work = getWorkBitmap();
    work.setWidth(1);
    work.setHeight(1);
    clear();
}

bool LayerView::getIsEmpty() const
{
    const Bitmap& work = getWorkBitmap();
    return work.getWidth() < 2 && work.getHeight() < 2;
}

void LayerView::removeAlphaChannel(bool merge)
{
    getWorkBitmap().removeAlphaChannel(merge, background_);
}

void LayerView::setEnableAlphaChannel(bool value)
{
    if (value == enableAlphaChannel_)
        return;
    enableAlphaChannel_ = value;
    update();
}

void LayerView::setUsePlatformBitmaps(bool value)
{
    if (value == usePlatformBitmaps_)
        return;
    usePlatformBitmaps_ = value;
    // Leaving the platform bitmap lets the size rule choose between memory and a temporary file.
    getWorkBitmap().setLocation(value ? Location::PlatformBitmap : Location::File);
    notifyBitmapChanged();
    update();
}

void LayerView::setBackground(Color value)
{
    if (value == background_)
        return;
    background_ = value;
    update();
}

void LayerView::notifyBitmapChanged()
{
    if (onBitmapChanged)
        onBitmapChanged(*this);
}

} // namespace quill
