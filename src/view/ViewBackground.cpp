#include "view/FramePixels.h"
#include "view/LayerView.h"
#include "view/PaintPass.h"

namespace quill {

// Before the first layer the background is skipped when that layer certainly covers the target
// with its own opaque pixels: it is drawn on the picture rectangle, which spans the target, with
// full transparency, no alpha in effect, no mask and the Normal operation. Anything less would
// leave the previous composition showing through.
bool LayerView::backgroundCovered(const PaintPass& pass, const Layer& first) const
{
    const Bitmap* alpha = first.getBitmap().getAlphaChannelIfAny();
    const bool opaque = first.transparency >= 255 && (!enableAlphaChannel_ || !alpha || alpha->getFull());
    return imageOffsetX_ <= 0 && imageOffsetY_ <= 0 && pass.rows.width() <= paintCoords_.destWidth &&
           pass.rows.height() <= paintCoords_.destHeight && opaque && first.operation == BlendOp::Normal;
}

// `first` is the first painted layer, or null when no layer is painted; `skippable` tells that
// this layer is drawn on the picture rectangle without a mask.
void LayerView::paintBackground(PaintPass& pass, const Layer* first, bool skippable)
{
    if (first && skippable && backgroundCovered(pass, *first))
        return;
    if (onDrawBackground) {
        bool handled = false;
        onDrawBackground(*this, pass.rows.bitmap(), {0, 0, pass.rows.width(), pass.rows.height()}, handled);
        if (handled)
            return;
    }
    fillRgb24(pass.rows, pass.clip, background_);
    pass.backgroundPainted = true;
}

} // namespace quill
