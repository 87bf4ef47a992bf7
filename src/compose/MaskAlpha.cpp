#include "compose/MaskAlpha.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace quill {

namespace {

// To nearest, halves to even, saturating at the int32 range (NaN gives 0).
std::int32_t roundEven(double value)
{
    const double rounded = std::nearbyint(value);
    if (std::isnan(rounded))
        return 0;
    return std::int32_t(std::clamp(rounded, double(std::numeric_limits<std::int32_t>::min()),
                                   double(std::numeric_limits<std::int32_t>::max())));
}

// Mask column (or row) for every layer column: round(x * sL / sM - originM / sM + originL / sM),
// -1 where it falls outside the mask. A mask without pixels or scale covers nothing.
std::vector<std::int32_t> maskIndexes(std::int32_t count, double scaleLayer, double scaleMask,
                                      std::int32_t originLayer, std::int32_t originMask,
                                      std::int32_t maskSize)
{
    std::vector<std::int32_t> indexes(std::size_t(std::max(count, 0)), -1);
    if (scaleMask <= 0 || maskSize <= 0)
        return indexes;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t m =
            roundEven(i * scaleLayer / scaleMask - originMask / scaleMask + originLayer / scaleMask);
        if (m >= 0 && m < maskSize)
            indexes[std::size_t(i)] = m;
    }
    return indexes;
}

double displayScale(std::int32_t displaySize, std::int32_t bufferSize)
{
    return bufferSize > 0 ? double(displaySize) / bufferSize : 0.0;
}

} // namespace

void prepareMaskLayer(Layer& maskLayer)
{
    Bitmap& mask = maskLayer.getBitmap();
    if (mask.getPixelFormat() == PixelFormat::Gray8)
        return;
    mask.setPixelFormat(PixelFormat::Gray8);
    if (mask.getHasAlphaChannel())
        mask.removeAlphaChannel(false);
}

std::unique_ptr<Bitmap> makeMaskAlpha(const Layer& layer, const Bitmap* ownAlpha, const Layer& maskLayer)
{
    const Bitmap& buffer = layer.getBitmap();
    const Bitmap& mask = maskLayer.getBitmap();
    const int width = buffer.getWidth(), height = buffer.getHeight();
    auto alpha = std::make_unique<Bitmap>(width, height, Location::Memory);
    // A plane left at another size (the buffer was reshaped behind its back) cannot be read
    // pixel for pixel; the layer then counts as opaque.
    if (ownAlpha && (ownAlpha->getWidth() != width || ownAlpha->getHeight() != height))
        ownAlpha = nullptr;

    // A mask without pixels (a 0 x n buffer, which a layers file may hold) has no rows to read
    // either: it masks everything out.
    const int maskWidth = mask.isEmpty() ? 0 : mask.getWidth();
    const int maskHeight = mask.isEmpty() ? 0 : mask.getHeight();
    const auto columns = maskIndexes(width, displayScale(layer.getWidth(), width),
                                     displayScale(maskLayer.getWidth(), mask.getWidth()), layer.originX,
                                     maskLayer.originX, maskWidth);
    const auto rows = maskIndexes(height, displayScale(layer.getHeight(), height),
                                  displayScale(maskLayer.getHeight(), mask.getHeight()), layer.originY,
                                  maskLayer.originY, maskHeight);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = alpha->getScanLine(y);
        const std::int32_t my = rows[std::size_t(y)];
        if (my < 0) {
            std::fill_n(out, width, std::uint8_t(0));
            continue;
        }
        const std::uint8_t* maskRow = mask.getScanLine(my);
        const std::uint8_t* own = ownAlpha ? ownAlpha->getScanLine(y) : nullptr;
        for (int x = 0; x < width; ++x) {
            const std::int32_t mx = columns[std::size_t(x)];
            const std::uint8_t m = mx < 0 ? 0 : maskRow[mx];
            out[x] = own ? std::min(m, own[x]) : m;
        }
    }
    alpha->syncFull();
    return alpha;
}

MaskAlphaScope::MaskAlphaScope(Layer& layer, Layer& maskLayer) : layer_(layer)
{
    prepareMaskLayer(maskLayer);
    Bitmap& buffer = layer.getBitmap();
    auto maskAlpha = makeMaskAlpha(layer, buffer.getAlphaChannelIfAny(), maskLayer);
    ownAlpha_ = buffer.setAlphaChannel(std::move(maskAlpha));
}

// A layer that had no plane gets none back, so painting leaves no opaque plane behind.
MaskAlphaScope::~MaskAlphaScope()
{
    try {
        layer_.getBitmap().setAlphaChannel(std::move(ownAlpha_));
    } catch (const std::exception&) {
        // Only a plane already left at another size is refused; it could not be drawn anyway.
        layer_.getBitmap().setAlphaChannel(nullptr);
    }
}

} // namespace quill
