#pragma once

#include "layers/Layer.h"

#include <memory>

namespace quill {

// A mask layer limits the alpha of the layer below it while that layer is drawn. The mask is
// brought to 8-bit grey first (for good: its own alpha plane is dropped), then sampled at the
// position each pixel of the layer below has in the picture.
void prepareMaskLayer(Layer& maskLayer);

// The alpha plane the layer below is drawn with: per pixel min(m, own alpha), where own alpha is
// 255 when ownAlpha is null and m the mask's pixel at
//   mx = round(x * sxL / sxM - originX(mask) / sxM + originX(layer) / sxM)
// (sx = display width / buffer width; rows likewise; round to nearest, halves to even), or 0
// outside the mask; a mask without pixels masks everything out. The mask must already be Gray8
// (prepareMaskLayer).
std::unique_ptr<Bitmap> makeMaskAlpha(const Layer& layer, const Bitmap* ownAlpha, const Layer& maskLayer);

// Installs the mask alpha on the layer for the scope and puts the layer's own plane (or none)
// back at its end, also when drawing throws.
class MaskAlphaScope {
  public:
    MaskAlphaScope(Layer& layer, Layer& maskLayer);
    ~MaskAlphaScope();
    MaskAlphaScope(const MaskAlphaScope&) = delete;
    MaskAlphaScope& operator=(const MaskAlphaScope&) = delete;

  private:
    Layer& layer_;
    std::unique_ptr<Bitmap> ownAlpha_;
};

} // namespace quill
