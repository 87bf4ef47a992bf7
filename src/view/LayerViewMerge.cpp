#include "view/LayerView.h"

#include "compose/Merge.h"
#include "pixels/PictureLimits.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quill {

void LayerView::layersMergeTo(std::int32_t i, std::int32_t j, Bitmap& destination)
{
    const std::int32_t lo = std::min(i, j);
    const std::int32_t hi = std::max(i, j);
    const Layer& lower = stack_.at(lo);
    const Layer& upper = stack_.at(hi);
    const Layer* mask = stack_.hasMaskAbove(hi) ? stack_[std::size_t(hi) + 1].get() : nullptr;
    // Merging into layer 0 keeps the picture's origin: the result starts at picture (0, 0).
    mergeLayers(lower, upper, mask, destination, zoomFilter_, background_, lo > 0);
}

void LayerView::layersMerge(std::int32_t i, std::int32_t j, bool removeUpper)
{
    const std::int32_t count = stack_.count();
    if (i == j || i < 0 || j < 0 || i >= count || j >= count)
        return;
    const std::int32_t lo = std::min(i, j);
    const std::int32_t hi = std::max(i, j);
    // The merge runs before the list changes, so a failure leaves the list as it was.
    auto merged = std::make_unique<Layer>(&stack_[std::size_t(i)]->getBitmap());
    layersMergeTo(i, j, merged->getBitmap());
    const Layer& lower = *stack_[std::size_t(lo)];
    const Layer& upper = *stack_[std::size_t(hi)];
    if (lo > 0) {
        merged->originX = std::min(lower.originX, upper.originX);
        merged->originY = std::min(lower.originY, upper.originY);
    }
    merged->locked = lower.locked;
    merged->visibleBox = lower.visibleBox;
    merged->selectable = lower.selectable;

    stack_.replaceMerged(lo, hi, removeUpper, std::move(merged));
    currentChanged();
}

void LayerView::layersDrawTo(Bitmap& destination)
{
    const LayersExtent extent = stack_.flattenedExtent();
    const std::int64_t right = extent.width, lowest = extent.height;
    // Refused before anything is allocated or painted; the destination stays as it was.
    checkPictureLimits(right, lowest, 24, destination.getHasAlphaChannel(), "flattened picture");
    const auto width = std::int32_t(right);
    const auto height = std::int32_t(lowest);

    // Painting a layer's buffer into itself would read pixels already overwritten.
    for (const auto& layer : stack_) {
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

    // The visible part is the whole picture (the canvas, or layer 0), not the window's share of
    // it, so a window smaller than the picture cannot cut the result.
    paintNatural(destination, stack_.pictureWidth(false), stack_.pictureHeight(false));
    update();
}

void LayerView::layersMergeAll()
{
    const Bitmap& work = getWorkBitmap();
    Bitmap flat(work.getWidth(), work.getHeight(), PixelFormat::Rgb24);
    // Wherever no layer paints, the flattened picture shows the background, not stale memory.
    flat.fill(double(background_));
    layersDrawTo(flat);
    // The flattened picture spans the canvas, which stays the stack's.
    const std::optional<CanvasSize> canvas = stack_.canvas();
    layersClear();
    stack_.setCanvas(canvas);
    getWorkBitmap().assign(flat);
    update();
}

} // namespace quill
