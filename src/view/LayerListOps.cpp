#include "view/LayerView.h"

#include <algorithm>
#include <iterator>

namespace quill {

// A new layer takes the working buffer's shape (location, size, pixel format), not its pixels.
std::unique_ptr<Layer> LayerView::makeLayerLikeWorkBitmap()
{
    return std::make_unique<Layer>(this, &getWorkBitmap());
}

std::int32_t LayerView::layersAdd()
{
    layers_.push_back(makeLayerLikeWorkBitmap());
    const std::int32_t index = getLayersCount() - 1;
    setLayersCurrent(index);
    clear();
    return index;
}

void LayerView::layersInsert(std::int32_t index)
{
    getLayer(index); // the list's index error outside the list
    // Go below a mask's owner instead of between the owner and its mask.
    if (index > 0 && layers_[std::size_t(index)]->mask)
        --index;
    auto layer = makeLayerLikeWorkBitmap();
    // A fresh buffer holds whatever the allocation left; start it black like a new platform bitmap.
    layer->getBitmap().fill(0);
    layers_.insert(layers_.begin() + index, std::move(layer));
    layersCurrent_ = -1;
    setLayersCurrent(index);
}

void LayerView::layersRemove(std::int32_t index)
{
    const std::int32_t count = getLayersCount();
    if (count == 1 || index < 0 || index >= count)
        return;
    const std::int32_t oldCurrent = layersCurrent_;
    std::int32_t removed = 1;
    if (hasMaskAbove(index)) {
        layers_.erase(layers_.begin() + index + 1);
        removed = 2;
    }
    layers_.erase(layers_.begin() + index);
    reselectAfterRemoval(index, removed, oldCurrent);
}

// The same layer stays current when it survived; a removed current layer hands over to the layer
// now at its place (or the new top).
void LayerView::reselectAfterRemoval(std::int32_t index, std::int32_t removed, std::int32_t oldCurrent)
{
    if (oldCurrent < index)
        return;
    layersCurrent_ = -1;
    if (oldCurrent < index + removed)
        setLayersCurrent(std::min(index, getLayersCount() - 1));
    else
        setLayersCurrent(oldCurrent - removed);
}

void LayerView::layersClear()
{
    if (getLayersCount() > 1) {
        layers_.resize(1);
        layersCurrent_ = -1;
        setLayersCurrent(0);
        layers_.front()->setDefaults();
    }
    clear();
}

void LayerView::layersMove(std::int32_t from, std::int32_t to)
{
    const std::int32_t count = getLayersCount();
    if (to < 0 || to >= count || from < 0 || from >= count)
        return;
    const Layer* current = layersCurrent_ >= 0 ? layers_[std::size_t(layersCurrent_)].get() : nullptr;
    layersCurrent_ = -1;
    const Layer* moved = layers_[std::size_t(from)].get();
    const Layer* ownMask = hasMaskAbove(from) ? layers_[std::size_t(from) + 1].get() : nullptr;
    // One step up with a mask means over the next layer that is not the own mask. A pair on top
    // cannot go higher: the destination stops at the top.
    if (ownMask && to == from + 1)
        to = std::min(from + 2, count - 1);
    moveEntry(from, to);
    if (ownMask)
        placeMaskAboveOwner(ownMask, moved);
    keepForeignPairTogether(moved, ownMask != nullptr, from);
    setLayersCurrent(current ? indexOfLayer(current) : 0);
}

// Remove the entry, then insert it at `to` of the shortened list.
void LayerView::moveEntry(std::int32_t from, std::int32_t to)
{
    auto entry = std::move(layers_[std::size_t(from)]);
    layers_.erase(layers_.begin() + from);
    layers_.insert(layers_.begin() + to, std::move(entry));
}

void LayerView::placeMaskAboveOwner(const Layer* mask, const Layer* owner)
{
    const std::int32_t maskIndex = indexOfLayer(mask);
    auto entry = std::move(layers_[std::size_t(maskIndex)]);
    layers_.erase(layers_.begin() + maskIndex);
    layers_.insert(layers_.begin() + indexOfLayer(owner) + 1, std::move(entry));
}

// A layer that lands between another layer and that layer's mask would take over the mask. The
// moved layer (with its own mask) steps past the pair instead, in the direction it was moving.
void LayerView::keepForeignPairTogether(const Layer* moved, bool withOwnMask, std::int32_t from)
{
    if (moved->mask)
        return;
    const std::int32_t first = indexOfLayer(moved);
    const std::int32_t last = withOwnMask ? first + 1 : first;
    if (first == 0 || first == from || !hasMaskAbove(last))
        return;
    const auto begin = layers_.begin();
    if (first > from)
        std::rotate(begin + first, begin + last + 1, begin + last + 2);
    else
        std::rotate(begin + first - 1, begin + first, begin + last + 1);
}

void LayerView::doLayersSync()
{
    // The working buffer is the current layer's buffer and a platform-bitmap buffer re-reads its
    // shape on every access, so only the picture size needs refreshing.
    const Bitmap& bottom = layers_.front()->getBitmap();
    layersWidth_ = bottom.getWidth();
    layersHeight_ = bottom.getHeight();
    if (!layersSync_ || getLayersCount() == 1)
        return;
    for (std::size_t i = 1; i < layers_.size(); ++i) {
        const Bitmap& bitmap = layers_[i]->getBitmap();
        layersWidth_ = std::max(layersWidth_, bitmap.getWidth());
        layersHeight_ = std::max(layersHeight_, bitmap.getHeight());
    }
    syncLayerSizes();
}

// Old pixels stay at the top-left; the added area shows the background and is fully transparent.
void LayerView::syncLayerSizes()
{
    const auto differs = [this](const Bitmap& b) {
        return b.getWidth() != layersWidth_ || b.getHeight() != layersHeight_;
    };
    for (auto& layer : layers_) {
        Bitmap& bitmap = layer->getBitmap();
        if (!differs(bitmap))
            continue;
        bitmap.getAlphaChannel();
        bitmap.resize(layersWidth_, layersHeight_, double(background_), 0, HAlign::Left, VAlign::Top);
    }
    for (auto& layer : layers_) {
        Bitmap* alpha = layer->getBitmap().getAlphaChannelIfAny();
        if (alpha && differs(*alpha))
            alpha->resize(layersWidth_, layersHeight_, 0.0, 0, HAlign::Left, VAlign::Top);
    }
}

void LayerView::setLayersSync(bool value)
{
    if (value == layersSync_)
        return;
    layersSync_ = value;
    if (value)
        doLayersSync();
}

void LayerView::setLayersDrawBox(bool value)
{
    if (value == layersDrawBox_)
        return;
    layersDrawBox_ = value;
    update();
}

} // namespace quill
