/*
 * Composes a list of layers into one new layer, bottom first, on a transparent grid of
 * double-precision pixels. The first pass measures the union of the shown, non-empty layers, and
 * the limits are checked before the grid is allocated. composeLayer then merges each shown layer
 * into the grid in place. The last pass rounds the grid into a 24-bit picture plus an alpha plane,
 * and the layer is placed at the union's top-left corner.
 */
#include "document/GroupComposite.h"

#include "compose/Blend.h"
#include "pixels/Bitmap.h"
#include "pixels/PictureLimits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace quill {

namespace {

// Starts inverted, so the first layer sets every side; if no layer is counted, right stays below
// left.
struct Extent {
    std::int64_t left = std::numeric_limits<std::int64_t>::max();
    std::int64_t top = std::numeric_limits<std::int64_t>::max();
    std::int64_t right = std::numeric_limits<std::int64_t>::min();
    std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
};

// Colour and coverage of the picture being made, in 0..1.
struct Pixel {
    double b = 0, g = 0, r = 0, a = 0;
};

std::uint8_t toByte(double v)
{
    // Rounds to the nearest step and clamps, so values a little outside 0..1 still give 0 or 255.
    return std::uint8_t(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

void composeLayer(Layer& layer, const Extent& extent, std::vector<Pixel>& pixels)
{
    Bitmap& picture = layer.getBitmap();
    // Converts the caller's layer picture in place, so the layer itself stays 24-bit afterwards.
    if (picture.getPixelFormat() != PixelFormat::Rgb24)
        picture.convertToPixelFormat(PixelFormat::Rgb24);
    const Bitmap* alpha = picture.getAlphaChannelIfAny();
    const int limit = std::clamp(layer.transparency, 0, 255);
    const auto width = std::size_t(extent.right - extent.left);
    for (int y = 0; y < picture.getHeight(); ++y) {
        const std::uint8_t* row = picture.getScanLine(y);
        const std::uint8_t* alphaRow = alpha ? alpha->getScanLine(y) : nullptr;
        // Grid rows are `width` pixels long, measured from the union's corner: a layer at (5, 3)
        // in a union starting at (-10, 0) writes from column 15 of row 3 + y.
        Pixel* out = pixels.data() + std::size_t(layer.originY - extent.top + y) * width +
                     std::size_t(layer.originX - extent.left);
        for (int x = 0; x < picture.getWidth(); ++x) {
            const double as = std::min(alphaRow ? int(alphaRow[x]) : 255, limit) / 255.0;
            // Zero coverage leaves the pixel unchanged and also keeps `ao` above zero for the
            // division below.
            if (as == 0.0)
                continue;
            Pixel& d = out[x];
            Rgb source;
            std::memcpy(&source, row + 3 * x, 3);
            Rgb mixed = Rgb{toByte(d.b), toByte(d.g), toByte(d.r)};
            blend(source, mixed, layer.operation);
            // Where the picture is not yet covered the source shows as it is.
            const double ab = d.a, ao = as + ab * (1.0 - as);
            const auto channel = [&](std::uint8_t s, std::uint8_t m, double below) {
                // The source colour counts where nothing lies below (1 - ab) and `mixed` counts
                // where something does; with ab = 0, channel gives s exactly.
                const double top = (1.0 - ab) * (s / 255.0) + ab * (m / 255.0);
                return (as * top + (1.0 - as) * ab * below) / ao;
            };
            d = {channel(source.b, mixed.b, d.b), channel(source.g, mixed.g, d.g), channel(source.r, mixed.r, d.r), ao};
        }
    }
}

} // namespace

std::unique_ptr<Layer> composeIsolated(std::span<Layer* const> layers)
{
    Extent extent;
    for (const Layer* layer : layers) {
        if (!layer->visible || layer->getBitmap().isEmpty())
            continue;
        extent.left = std::min<std::int64_t>(extent.left, layer->originX);
        extent.top = std::min<std::int64_t>(extent.top, layer->originY);
        extent.right = std::max<std::int64_t>(extent.right, std::int64_t(layer->originX) + layer->getBitmap().getWidth());
        extent.bottom = std::max<std::int64_t>(extent.bottom, std::int64_t(layer->originY) + layer->getBitmap().getHeight());
    }
    auto composite = std::make_unique<Layer>();
    // No shown layer with pixels: a 1 x 1 picture with no alpha plane, at the default origin.
    if (extent.right <= extent.left || extent.bottom <= extent.top) {
        composite->getBitmap().allocate(1, 1, PixelFormat::Rgb24);
        composite->getBitmap().fill(0);
        return composite;
    }
    const std::int64_t width = extent.right - extent.left, height = extent.bottom - extent.top;
    // Checked before the grid of width x height Pixels is allocated, so an oversized union is
    // refused without that allocation.
    checkPictureLimits(width, height, 24, true, "composed group");
    std::vector<Pixel> pixels(std::size_t(width * height));
    for (Layer* layer : layers)
        if (layer->visible && !layer->getBitmap().isEmpty())
            composeLayer(*layer, extent, pixels);

    Bitmap& picture = composite->getBitmap();
    picture.allocate(int(width), int(height), PixelFormat::Rgb24);
    auto plane = std::make_unique<Bitmap>(int(width), int(height), Location::Memory);
    for (int y = 0; y < int(height); ++y) {
        std::uint8_t* row = picture.getScanLine(y);
        std::uint8_t* alphaRow = plane->getScanLine(y);
        for (int x = 0; x < int(width); ++x) {
            const Pixel& p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            row[3 * x] = toByte(p.b);
            row[3 * x + 1] = toByte(p.g);
            row[3 * x + 2] = toByte(p.r);
            alphaRow[x] = toByte(p.a);
        }
    }
    // Called once all alpha bytes are written, before the plane is handed to the picture.
    plane->syncFull();
    picture.setAlphaChannel(std::move(plane));
    composite->originX = std::int32_t(extent.left);
    composite->originY = std::int32_t(extent.top);
    return composite;
}

} // namespace quill
