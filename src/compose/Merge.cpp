#include "compose/Merge.h"

#include "compose/MergePass.h"
#include "layers/Layer.h"
#include "pixels/Bitmap.h"
#include "pixels/PictureLimits.h"
#include "pixels/SystemColor.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quill {

namespace {

using merge::LayerRows;
using merge::MergePass;

// Allocates the destination to W x H, 24-bit, with an alpha plane of that size. A destination of
// that shape is kept, plane and all; a new plane is not filled, since the pass writes every value.
Bitmap& prepareDestination(Bitmap& destination, int width, int height)
{
    if (destination.getWidth() != width || destination.getHeight() != height ||
        destination.getPixelFormat() != PixelFormat::Rgb24)
        destination.allocate(width, height, PixelFormat::Rgb24);
    const Bitmap* plane = destination.getAlphaChannelIfAny();
    if (!plane || plane->getWidth() != width || plane->getHeight() != height ||
        plane->getPixelFormat() != PixelFormat::Gray8) {
        auto fresh = std::make_unique<Bitmap>();
        fresh->setMinFileSize(destination.getMinFileSize());
        fresh->allocate(width, height, PixelFormat::Gray8);
        destination.setAlphaChannel(std::move(fresh));
    }
    Bitmap& alpha = destination.getAlphaChannel();
    alpha.setFull(false);
    return alpha;
}

void mergeInto(const Layer& lower, const Layer& upper, const Layer* mask, Bitmap& destination,
               Resampling filter, Color background, bool cropToUnion)
{
    std::optional<merge::LayerBox> maskBox;
    if (mask)
        maskBox = merge::boxOf(*mask);
    // First: the result is checked before any row is made.
    const merge::Placement place = merge::place(merge::boxOf(lower), merge::boxOf(upper), maskBox, cropToUnion);
    const LayerRows lowerRows(lower, filter);
    const LayerRows upperRows(upper, filter);
    std::optional<merge::MaskRows> maskRows;
    if (mask)
        maskRows.emplace(*mask);
    if (place.width == 0 || place.height == 0) {
        destination.allocate(place.width, place.height, PixelFormat::Rgb24);
        return;
    }
    const Color colour = resolveColor(background);
    const MergePass<LayerRows> pass(place, lowerRows, lower.transparency,
                                    {upperRows, upper.transparency, upper.operation},
                                    maskRows ? &*maskRows : nullptr,
                                    Rgb{colorBlue(colour), colorGreen(colour), colorRed(colour)},
                                    merge::Target::Separate);
    Bitmap& alpha = prepareDestination(destination, place.width, place.height);
    const bool opaque = merge::runBanded(pass, place.height, merge::OutRows(destination, alpha, 0, 0));
    // The plane is known to be all 255 without scanning it again.
    if (opaque)
        destination.removeAlphaChannel(false);
}

bool holds(const Layer& layer, const Bitmap& buffer)
{
    const Bitmap& own = layer.getBitmap();
    return &own == &buffer || own.getAlphaChannelIfAny() == &buffer;
}

} // namespace

void mergeLayers(const Layer& lower, const Layer& upper, const Layer* mask, Bitmap& destination,
                 Resampling filter, Color background, bool cropToUnion)
{
    // A destination that is one of the inputs is written only after every input row was read.
    if (holds(lower, destination) || holds(upper, destination) || (mask && holds(*mask, destination))) {
        Bitmap result;
        mergeInto(lower, upper, mask, result, filter, background, cropToUnion);
        destination.assign(result);
        return;
    }
    mergeInto(lower, upper, mask, destination, filter, background, cropToUnion);
}

} // namespace quill
