#include "view/LayerView.h"

#include "compose/Merge.h"
#include "layers/PictureLimits.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quill {

void LayerView::layersMergeTo(std::int32_t i, std::int32_t j, Bitmap& destination)
{
    const std::int32_t lo = std::min(i, j);
    const std::int32_t hi = std::max(i, j);
    const Layer& lower = getLayer(lo);
    const Layer& upper = getLayer(hi);
    const Layer* mask = hasMaskAbove(hi) ? layers_[std::size_t(hi) + 1].get() : nullptr;
    // Merging into layer 0 keeps the picture's origin: the result starts at picture (0, 0).
    mergeLayers(lower, upper, mask, destination, zoomFilter_, background_, lo > 0);
}

void LayerView::layersMerge(std::int32_t i, std::int32_t j, bool removeUpper)
{
    const std::int32_t count = getLayersCount();
    if (i == j || i < 0 || j < 0 || i >= count || j >= count)
        return;
    const std::int32_t lo = std::min(i, j);
    const std::int32_t hi = std::max(i, j);
    // The merge runs before the list changes, so a failure leaves the list as it was.
    auto merged = std::make_unique<Layer>(this, &layers_[std::size_t(i)]->getBitmap());
    layersMergeTo(i, j, merged->getBitmap());
    const Layer& lower = *layers_[std::size_t(lo)];
    const Layer& upper = *layers_[std::size_t(hi)];
    if (lo > 0) {
        merged->originX = std::min(lower.originX, upper.originX);
        merged->originY = std::min(lower.originY, upper.originY);
    }
    merged->locked = lower.locked;
    merged->visibleBox = lower.visibleBox;
    merged->selectable = lower.selectable;

    if (removeUpper) {
        if (hasMaskAbove(hi))
            layers_.erase(layers_.begin() + hi + 1);
        layers_.erase(layers_.begin() + hi);
    }
    layers_.erase(layers_.begin() + lo);
    layersCurrent_ = -1;
    layers_.insert(layers_.begin() + lo, std::move(merged));
    setLayersCurrent(lo);
}

void LayerView::layersDrawTo(Bitmap& destination)
{
    const Layer& bottom = *layers_.front();
    std::int64_t right = std::int64_t(bottom.originX) + bottom.getWidth();
    std::int64_t lowest = std::int64_t(bottom.originY) + bottom.getHeight();
    // Cropped layers are cut to layer 0's area when painted, so they never enlarge the result.
    for (const auto& layer : layers_) {
        if (layer->cropped)
            continue;
        right = std::max(right, std::int64_t(layer->originX) + layer->getWidth());
        lowest = std::max(lowest, std::int64_t(layer->originY) + layer->getHeight());
    }
    right = std::max<std::int64_t>(right, 0);
    lowest = std::max<std::int64_t>(lowest, 0);
    // Refused before anything is allocated or painted; the destination stays as it was.
    checkPictureLimits(right, lowest, 24, destination.getHasAlphaChannel(), "flattened picture");
    const auto width = std::int32_t(right);
    const auto height = std::int32_t(lowest);

    // Painting a layer's buffer into itself would read pixels already overwritten.
    for (const auto& layer : layers_) {
        if (&layer->getBitmap() == &destination) {
            Bitmap flat;
            flat.assign(destination);
            layersDrawTo(flat);
            destination.assign(flat);
            return;
        }
    }
    // The painter composes 24-bit pictures only; a buffer without pixels starts as background.
    if (destination.getPixelFormat() == PixelFormat::None) {
        destination.allocate(width, height, PixelFormat::Rgb24);
        destination.fill(double(background_));
    } else if (destination.getPixelFormat() != PixelFormat::Rgb24) {
        destination.convertToPixelFormat(PixelFormat::Rgb24);
    }
    destination.resize(width, height, double(background_), 255, HAlign::Left, VAlign::Top);

    // Everything that places the picture in the client area, and what the painting writes into
    // the layers, is put back afterwards, also when the painting fails.
    const double zoomX = zoomX_, zoomY = zoomY_;
    const IntPoint view{viewX_, viewY_}, offset{imageOffsetX_, imageOffsetY_};
    const IntPoint extent{extentWidth_, extentHeight_}, visible{visibleWidth_, visibleHeight_};
    const PaintCoords paintCoords = paintCoords_;
    std::vector<std::pair<IntRect, DrawingInfo>> marks;
    for (const auto& layer : layers_)
        marks.emplace_back(layer->screenBox, layer->drawInfo);
    const auto restore = [&] {
        zoomX_ = zoomX;
        zoomY_ = zoomY;
        zoomFactorX_ = zoomX / 100.0;
        zoomFactorY_ = zoomY / 100.0;
        invZoomFactorX_ = 100.0 / zoomX;
        invZoomFactorY_ = 100.0 / zoomY;
        viewX_ = view.x;
        viewY_ = view.y;
        imageOffsetX_ = offset.x;
        imageOffsetY_ = offset.y;
        extentWidth_ = extent.x;
        extentHeight_ = extent.y;
        visibleWidth_ = visible.x;
        visibleHeight_ = visible.y;
        paintCoords_ = paintCoords;
        for (std::size_t k = 0; k < marks.size() && k < layers_.size(); ++k) {
            layers_[k]->screenBox = marks[k].first;
            layers_[k]->drawInfo = marks[k].second;
        }
        // The conversions read the tables, so they are rebuilt for the restored zoom.
        createCoordConvLUT();
    };

    // 100 % with the picture at the client origin. The visible part is the whole picture, not
    // the window's share of it, so a window smaller than the picture cannot cut the result.
    zoomX_ = zoomY_ = 100.0;
    zoomFactorX_ = zoomFactorY_ = invZoomFactorX_ = invZoomFactorY_ = 1.0;
    viewX_ = viewY_ = 0;
    imageOffsetX_ = imageOffsetY_ = 0;
    extentWidth_ = visibleWidth_ = bottom.getBitmap().getWidth();
    extentHeight_ = visibleHeight_ = bottom.getBitmap().getHeight();
    try {
        paintToEx(destination, {}, nullptr, false, false);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    update();
}

void LayerView::layersMergeAll()
{
    const Bitmap& work = getWorkBitmap();
    Bitmap flat(work.getWidth(), work.getHeight(), PixelFormat::Rgb24);
    // Wherever no layer paints, the flattened picture shows the background, not stale memory.
    flat.fill(double(background_));
    layersDrawTo(flat);
    layersClear();
    getWorkBitmap().assign(flat);
    update();
}

} // namespace quill
