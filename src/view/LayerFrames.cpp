/*
 * Draws the marks a layer gets over the painted target: the inverted dotted frame, the eight grips
 * and the shading outside the box. All of them go by the layer's screenBox. drawLayerMarks decides
 * per layer which marks apply. Installed callbacks take over the frame and the grips, and the
 * default pixel work is then skipped.
 */
#include "view/FramePixels.h"
#include "view/LayerView.h"
#include "view/TargetRows.h"

namespace quill {

void LayerView::drawLayerBox(Bitmap& target, std::int32_t layer)
{
    if (onDrawLayerBox) {
        onDrawLayerBox(*this, target, layer);
        return;
    }
    // The frame inverts pixels, so drawing it a second time over an unchanged target erases it.
    invertDottedFrame(TargetRows(target, {}), getLayer(layer).screenBox);
}

void LayerView::drawLayerGrips(Bitmap& target, std::int32_t layer)
{
    const std::array<IntRect, 8> grips = calcLayerGripCoords(layer);
    if (onDrawLayerGrip) {
        // The callback gets each grip together with its index from 0 to 7.
        for (int i = 0; i < int(grips.size()); ++i)
            onDrawLayerGrip(*this, target, layer, i, grips[std::size_t(i)]);
        return;
    }
    const TargetRows rows(target, {});
    // In index order: on a tiny layer later grips cover earlier ones.
    for (const IntRect& grip : grips)
        drawGripSquare(rows, grip);
}

void LayerView::drawLayerOuter(Bitmap& target, std::int32_t layer)
{
    shadeOutside(TargetRows(target, {}), getLayer(layer).screenBox);
}

std::array<IntRect, 8> LayerView::calcLayerGripCoords(std::int32_t layer) const
{
    return quill::calcLayerGripCoords(getLayer(layer).screenBox);
}

Grip LayerView::findLayerGrip(std::int32_t x, std::int32_t y) const
{
    // Out-of-range current index, for example -1 with an empty stack, means there is no grip.
    if (layersCurrent_ < 0 || layersCurrent_ >= getLayersCount())
        return Grip::None;
    return findLayerGripAt(getCurrentLayer().screenBox, x, y);
}

// Frames and grips follow their own layer, so layers painted later cover them.
void LayerView::drawLayerMarks(Bitmap& target, std::int32_t index)
{
    const Layer& layer = *layers_[std::size_t(index)];
    const bool current = index == layersCurrent_;
    if (layer.visibleBox) {
        const bool resizing = holdsMouseInteract(Interaction::ResizeLayers);
        if (current) {
            // The current layer gets a frame while either layer item is active, but grips only
            // while resizing is active and the layer is unlocked.
            if (resizing || holdsMouseInteract(Interaction::MoveLayers))
                drawLayerBox(target, index);
            if (resizing && !layer.locked)
                drawLayerGrips(target, index);
        } else if (layersDrawBox_) {
            // Other layers get a frame only when layersDrawBox_ is set.
            drawLayerBox(target, index);
        }
    }
    // Outer shading does not depend on visibleBox; it applies only to the current layer.
    if (layer.drawOuter && current)
        drawLayerOuter(target, index);
}

} // namespace quill
