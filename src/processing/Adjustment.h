#pragma once

#include "filters/BumpMap.h"
#include "filters/ColorShift.h"
#include "filters/Displace.h"
#include "filters/Equalize.h"
#include "filters/FrequencyFilter.h"
#include "filters/Morphology.h"
#include "filters/PicturePlanes.h"
#include "filters/Rotate.h"
#include "filters/Sharpen.h"
#include "filters/ToneCurves.h"
#include "filters/UserFilter.h"
#include "processing/PreviewPage.h"

#include <variant>

namespace quill {

using AdjustmentVariant = std::variant<ContrastBrightness, HsvShift, HslShift, RgbOffsets, UserFilter, Equalization,
                                       BumpMap, Lens, Wave, Morphology, Rotation, FrequencyFilter, GammaCorrection,
                                       UnsharpMask>;

// One preview page's operation with its settings. The alternatives are in page order:
// alternative i belongs to PreviewPage value i + 1. A class of its own so that it can be declared
// ahead where OpenCV is not wanted.
struct Adjustment : AdjustmentVariant {
    using AdjustmentVariant::AdjustmentVariant;
    const AdjustmentVariant& variant() const { return *this; }
};

// The page an adjustment belongs to, and an adjustment of a page with its default settings
// (PreviewPage::All has none and throws std::invalid_argument).
PreviewPage pageOf(const Adjustment& adjustment);
Adjustment defaultAdjustment(PreviewPage page);

// Whether it needs a colour picture (a grey one is made colour first).
bool needsColor(const Adjustment& adjustment);

// The same adjustment for the picture reduced by `factor` (0 < factor <= 1), lengths given in
// pixels shrinking along, so that a preview looks like the full result at that scale.
Adjustment scaledAdjustment(const Adjustment& adjustment, double factor);

// Applies it (PicturePlanes says how source and target meet). Colour operations leave
// target.alpha alone; the ones that move pixels (lens, wave, rotation) write it too when the
// source has an alpha plane (a rotation with transparent corners always does).
void applyAdjustment(const Adjustment& adjustment, const PicturePlanes& source, PicturePlanes& target);

} // namespace quill
