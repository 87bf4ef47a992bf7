#include "view/Flatten.h"

#include "compose/Merge.h"
#include "layers/Bitmap.h"
#include "layers/Layer.h"
#include "view/LayerView.h"

#include <algorithm>

namespace quill {

namespace {

constexpr Color black = 0;

const Layer* maskAbove(const LayerView& view, std::int32_t index)
{
    if (index + 1 >= view.getLayersCount())
        return nullptr;
    const Layer& above = view.getLayer(index + 1);
    return above.mask ? &above : nullptr;
}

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

} // namespace

std::unique_ptr<Bitmap> flattenLayers(const LayerView& view)
{
    // Default settings at (0, 0): only layer 0's picture is taken.
    Layer accumulator(nullptr);
    accumulator.getBitmap().assign(view.getLayer(0).getBitmap());
    for (std::int32_t i = 1; i < view.getLayersCount(); ++i) {
        const Layer& upper = view.getLayer(i);
        if (!upper.mask)
            mergeOnto(accumulator, upper, maskAbove(view, i));
    }
    std::unique_ptr<Bitmap> picture = accumulator.replaceBitmap(nullptr);
    // With layer 0 alone nothing was merged, so its own pixel format is still there.
    picture->convertToPixelFormat(PixelFormat::Rgb24);
    picture->removeAlphaChannel(true, black);
    return picture;
}

} // namespace quill
