#include "view/Flatten.h"

#include "compose/Merge.h"
#include "layers/Bitmap.h"
#include "layers/Layer.h"
#include "layers/PictureLimits.h"
#include "view/LayerView.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace quill {

namespace {

constexpr Color black = 0;

// Merges `upper` onto the accumulated picture. The result starts at the union's top-left
// corner, so the accumulator moves there: a layer left of or above the others would otherwise
// shift everything merged before it against the layers merged after it.
void mergeOnto(Layer& accumulator, const Layer& upper, const Layer* mask)
{
    auto merged = std::make_unique<Bitmap>();
    mergeLayers(accumulator, upper, mask, *merged, Resampling::None, black, true);
    accumulator.replaceBitmap(std::move(merged));
    accumulator.originX = std::min(accumulator.originX, upper.originX);
    accumulator.originY = std::min(accumulator.originY, upper.originY);
}

// The merges crop to the union of what they merge, so the finished picture spans layer 0's buffer
// at (0, 0) and every merged layer's rectangle at its display size (a layer without width or
// height counts with its origin alone, as in the merge). Measured before the first merge, so
// that a stack far too large is refused before any work.
void checkFlattenedSize(const Bitmap& bottom, const std::vector<const Layer*>& layers)
{
    const bool bottomCovers = bottom.getWidth() > 0 && bottom.getHeight() > 0;
    std::int64_t left = 0, top = 0;
    std::int64_t right = bottomCovers ? bottom.getWidth() : 0;
    std::int64_t lowest = bottomCovers ? bottom.getHeight() : 0;
    for (std::size_t i = 1; i < layers.size(); ++i) {
        const Layer& layer = *layers[i];
        if (layer.mask)
            continue;
        const bool covers = layer.getWidth() > 0 && layer.getHeight() > 0;
        left = std::min<std::int64_t>(left, layer.originX);
        top = std::min<std::int64_t>(top, layer.originY);
        right = std::max<std::int64_t>(right, std::int64_t(layer.originX) + (covers ? layer.getWidth() : 0));
        lowest =
            std::max<std::int64_t>(lowest, std::int64_t(layer.originY) + (covers ? layer.getHeight() : 0));
    }
    checkPictureLimits(right - left, lowest - top, 24, true, "flattened picture");
}

// `layers[0]`'s picture is `bottom`; `merged(i)` is told when layer i (and its mask) are no longer
// needed.
std::unique_ptr<Bitmap> flattenOnto(std::unique_ptr<Bitmap> bottom, const std::vector<const Layer*>& layers,
                                    const std::function<void(std::size_t)>& merged)
{
    // Default settings at (0, 0): only layer 0's picture is taken.
    Layer accumulator(std::move(bottom));
    for (std::size_t i = 1; i < layers.size(); ++i) {
        if (layers[i]->mask)
            continue;
        const Layer* mask = i + 1 < layers.size() && layers[i + 1]->mask ? layers[i + 1] : nullptr;
        mergeOnto(accumulator, *layers[i], mask);
        merged(i);
    }
    std::unique_ptr<Bitmap> picture = accumulator.replaceBitmap(nullptr);
    // With layer 0 alone nothing was merged, so its own pixel format is still there.
    picture->convertToPixelFormat(PixelFormat::Rgb24);
    picture->removeAlphaChannel(true, black);
    return picture;
}

} // namespace

std::unique_ptr<Bitmap> flattenLayers(const LayerView& view)
{
    std::vector<const Layer*> layers;
    for (std::int32_t i = 0; i < view.getLayersCount(); ++i)
        layers.push_back(&view.getLayer(i));
    checkFlattenedSize(layers.front()->getBitmap(), layers);
    auto bottom = std::make_unique<Bitmap>();
    bottom->assign(layers.front()->getBitmap());
    return flattenOnto(std::move(bottom), layers, [](std::size_t) {});
}

std::unique_ptr<Bitmap> flattenLayers(LayerStack stack)
{
    if (stack.empty())
        return std::make_unique<Bitmap>();
    std::vector<const Layer*> layers;
    layers.reserve(stack.size());
    for (const auto& layer : stack)
        layers.push_back(layer.get());
    checkFlattenedSize(stack.front()->getBitmap(), layers);
    auto release = [&](std::size_t i) {
        stack[i]->replaceBitmap(nullptr);
        if (i + 1 < stack.size() && stack[i + 1]->mask)
            stack[i + 1]->replaceBitmap(nullptr);
    };
    return flattenOnto(stack.front()->replaceBitmap(nullptr), layers, release);
}

} // namespace quill
