#include "document/Flatten.h"

#include "compose/Merge.h"
#include "compose/MergeCanvas.h"
#include "layers/Layer.h"
#include "layers/LayerStack.h"
#include "pixels/Bitmap.h"
#include "pixels/PictureLimits.h"

#include <algorithm>
#include <cstdint>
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
void checkFlattenedSize(const Bitmap& bottom, const std::vector<const Layer*>& uppers)
{
    const bool bottomCovers = bottom.getWidth() > 0 && bottom.getHeight() > 0;
    std::int64_t left = 0, top = 0;
    std::int64_t right = bottomCovers ? bottom.getWidth() : 0;
    std::int64_t lowest = bottomCovers ? bottom.getHeight() : 0;
    for (const Layer* layer : uppers) {
        const bool covers = layer->getWidth() > 0 && layer->getHeight() > 0;
        left = std::min<std::int64_t>(left, layer->originX);
        top = std::min<std::int64_t>(top, layer->originY);
        right = std::max<std::int64_t>(right, std::int64_t(layer->originX) + (covers ? layer->getWidth() : 0));
        lowest =
            std::max<std::int64_t>(lowest, std::int64_t(layer->originY) + (covers ? layer->getHeight() : 0));
    }
    checkPictureLimits(right - left, lowest - top, 24, true, "flattened picture");
}

bool everyPixelOpaque(const Bitmap& plane)
{
    for (int y = 0; y < plane.getHeight(); ++y) {
        const std::uint8_t* alpha = plane.getScanLine(y);
        if (std::any_of(alpha, alpha + plane.getWidth(), [](std::uint8_t a) { return a != 255; }))
            return false;
    }
    return true;
}

// The layer picture as the flattened picture: 24-bit, its alpha plane kept unless every pixel
// is opaque.
std::unique_ptr<Bitmap> flattenedAlone(std::unique_ptr<Bitmap> picture)
{
    picture->convertToPixelFormat(PixelFormat::Rgb24);
    if (const Bitmap* plane = picture->getAlphaChannelIfAny(); plane && everyPixelOpaque(*plane))
        picture->setAlphaChannel(nullptr);
    return picture;
}

// round(c * a / 255) exactly: with t = c * a + 128, (t + (t >> 8)) >> 8 is the nearest integer for
// every c and a in 0..255 (c * a / 255 never lies halfway), so a = 255 keeps c and a = 0 gives 0.
std::uint8_t onBlack(std::uint8_t colour, std::uint8_t alpha)
{
    const unsigned t = unsigned(colour) * alpha + 128u;
    return std::uint8_t((t + (t >> 8)) >> 8);
}

// The layers merged onto layer 0, each with the mask above it; masks are not merged on their own
// (a mask limits its layer whether it is shown or not, as in the view).
struct MergeStep {
    std::size_t index;
    const Layer* mask;
};

std::vector<MergeStep> mergeSteps(const std::vector<const Layer*>& layers, HiddenLayers hidden)
{
    std::vector<MergeStep> steps;
    for (std::size_t i = 1; i < layers.size(); ++i) {
        if (layers[i]->mask || (hidden == HiddenLayers::LeftOut && !layers[i]->visible))
            continue;
        steps.push_back({i, i + 1 < layers.size() && layers[i + 1]->mask ? layers[i + 1] : nullptr});
    }
    return steps;
}

// Layer by layer through mergeLayers, a new picture each time: for stacks whose merges do not
// all grow one picture (layers that cover nothing). `merged(i)` is told when layer i (and its
// mask) are no longer needed.
std::unique_ptr<Bitmap> flattenLayerByLayer(std::unique_ptr<Bitmap> bottom, const std::vector<const Layer*>& layers,
                                            const std::vector<MergeStep>& steps,
                                            const std::function<void(std::size_t)>& merged)
{
    // Default settings at (0, 0): only layer 0's picture is taken.
    Layer accumulator(std::move(bottom));
    for (const MergeStep& step : steps) {
        mergeOnto(accumulator, *layers[step.index], step.mask);
        merged(step.index);
    }
    return flattenedAlone(accumulator.replaceBitmap(nullptr));
}

// One picture kept through the stack (MergeCanvas). `merged(i)` is told when layer i (and its
// mask) are no longer needed; layer 0 is no longer needed after the first merge.
std::unique_ptr<Bitmap> flattenOnCanvas(MergeCanvas& canvas, const std::vector<const Layer*>& layers,
                                        const std::vector<MergeStep>& steps,
                                        const std::function<void(std::size_t)>& merged)
{
    for (const MergeStep& step : steps) {
        canvas.merge(*layers[step.index], step.mask);
        if (&step == &steps.front())
            merged(0);
        merged(step.index);
    }
    return canvas.flatten();
}

std::vector<const Layer*> mergedLayers(const std::vector<const Layer*>& layers, const std::vector<MergeStep>& steps)
{
    std::vector<const Layer*> uppers;
    for (const MergeStep& step : steps)
        uppers.push_back(layers[step.index]);
    return uppers;
}

// What a hidden layer 0 leaves when hidden layers are left out: its area, all transparent.
std::unique_ptr<Bitmap> transparentLike(const Bitmap& picture)
{
    auto clear = std::make_unique<Bitmap>();
    if (picture.getWidth() <= 0 || picture.getHeight() <= 0)
        return clear;
    clear->allocate(picture.getWidth(), picture.getHeight(), PixelFormat::Rgb24);
    clear->fill(double(black));
    clear->getAlphaChannel().fill(0.0);
    return clear;
}

bool leavesOutBottom(const Layer& bottom, HiddenLayers hidden)
{
    return hidden == HiddenLayers::LeftOut && !bottom.visible;
}

} // namespace

void flattenOntoBlack(Bitmap& picture)
{
    if (!picture.getHasAlphaChannel())
        return;
    picture.convertToPixelFormat(PixelFormat::Rgb24);
    const Bitmap* plane = picture.getAlphaChannelIfAny();
    const int width = picture.getWidth();
    for (int y = 0; y < picture.getHeight(); ++y) {
        std::uint8_t* bgr = picture.getScanLine(y);
        const std::uint8_t* alpha = plane->getScanLine(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                bgr[3 * x + c] = onBlack(bgr[3 * x + c], alpha[x]);
    }
    picture.setAlphaChannel(nullptr);
}

std::unique_ptr<Bitmap> flattenLayers(const LayerStack& stack, HiddenLayers hidden)
{
    if (stack.empty())
        return std::make_unique<Bitmap>();
    const std::vector<const Layer*> layers = stack.pointers();
    std::unique_ptr<Bitmap> clearBottom;
    if (leavesOutBottom(*layers.front(), hidden))
        clearBottom = transparentLike(layers.front()->getBitmap());
    const Bitmap& bottom = clearBottom ? *clearBottom : layers.front()->getBitmap();
    const std::vector<MergeStep> steps = mergeSteps(layers, hidden);
    const std::vector<const Layer*> uppers = mergedLayers(layers, steps);
    checkFlattenedSize(bottom, uppers);
    const auto keep = [](std::size_t) {};
    MergeCanvas canvas(bottom, uppers);
    if (!steps.empty() && canvas.fits())
        return flattenOnCanvas(canvas, layers, steps, keep);
    if (clearBottom)
        return flattenLayerByLayer(std::move(clearBottom), layers, steps, keep);
    auto copy = std::make_unique<Bitmap>();
    copy->assign(bottom);
    return flattenLayerByLayer(std::move(copy), layers, steps, keep);
}

std::unique_ptr<Bitmap> flattenLayers(LayerStack&& stack, HiddenLayers hidden)
{
    if (stack.empty())
        return std::make_unique<Bitmap>();
    if (leavesOutBottom(*stack.front(), hidden))
        stack.front()->replaceBitmap(transparentLike(stack.front()->getBitmap()));
    std::vector<const Layer*> layers;
    layers.reserve(stack.size());
    for (const auto& layer : stack)
        layers.push_back(layer.get());
    const std::vector<MergeStep> steps = mergeSteps(layers, hidden);
    const std::vector<const Layer*> uppers = mergedLayers(layers, steps);
    checkFlattenedSize(stack.front()->getBitmap(), uppers);
    auto release = [&](std::size_t i) {
        stack[i]->replaceBitmap(nullptr);
        if (i > 0 && i + 1 < stack.size() && stack[i + 1]->mask)
            stack[i + 1]->replaceBitmap(nullptr);
    };
    MergeCanvas canvas(stack.front()->getBitmap(), uppers);
    if (!steps.empty() && canvas.fits())
        return flattenOnCanvas(canvas, layers, steps, release);
    return flattenLayerByLayer(stack.front()->replaceBitmap(nullptr), layers, steps, release);
}

} // namespace quill
