#pragma once

#include "vector/SoftShadow.h"

namespace quill {

class Bitmap;

// Puts the region of the work buffer (Rgb24 with its alpha plane, `scale` times the target's size,
// the region aligned to whole scale x scale blocks) onto an Rgb24 target with an alpha plane, as
// one transparent layer over another: alpha is straight, not premultiplied, as the painter reads
// it. Each block of work pixels becomes one target pixel: its alpha the block's mean alpha, its
// colour the block's colours weighted by their alpha (so a fully transparent work pixel lends no
// colour). That is then laid over the target pixel: where the target is transparent the result
// is exactly the object's colour and alpha.
void composeCoverage(const Bitmap& work, const PixelRegion& region, int scale, Bitmap& target);

} // namespace quill
