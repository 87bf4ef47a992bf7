/*
 * Fills, copies and alpha-plane handling of a Bitmap, plus its display settings. Every copy goes
 * through assignPixels, which either reuses the current memory block when shape, format and
 * alignment already match, or frees and allocates again, then copies rows and palette or converts
 * between formats. assign, assignImage and the QImage overload differ in what they do with the
 * alpha plane and the full flag. The alpha plane is a separate Gray8 Bitmap marked isAlphaPlane_,
 * made on first use by getAlphaChannel and held at the owner's size. full_ records that every
 * pixel is known to hold the maximum; fills and copies keep it cautious, and syncFull recomputes
 * it by scanning.
 */
#include "pixels/Bitmap.h"

#include "pixels/AlphaMerge.h"
#include "pixels/PixelConversion.h"
#include "pixels/PixelFill.h"
#include "pixels/PlatformImageFormat.h"
#include "pixels/SystemColor.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

// Pixel content of the image buffer: fills, copies, the alpha plane and the display settings.
namespace quill {

namespace {

// Copies count 1-bit pixels one bit at a time, most significant bit first, so neither start needs
// to be byte-aligned. Pixel 10, for example, is byte 1 shifted right by 5. Every other bit of the
// destination byte is left as it was.
void copyBits(const std::uint8_t* source, int sourceX, std::uint8_t* dest, int destX, int count)
{
    for (int i = 0; i < count; ++i) {
        const int sx = sourceX + i, dx = destX + i;
        const bool bit = (source[sx >> 3] >> (7 - (sx & 7))) & 1;
        const auto mask = std::uint8_t(0x80 >> (dx & 7));
        dest[dx >> 3] = bit ? std::uint8_t(dest[dx >> 3] | mask) : std::uint8_t(dest[dx >> 3] & ~mask);
    }
}

} // namespace

// --- Content ---------------------------------------------------------------------------------

void Bitmap::fill(double value)
{
    const PixelFormat format = getPixelFormat();
    // The encoded pixel carries the Gray1 bit and whether the value is the format's maximum.
    const FillPixel pixel = encodeFillValue(format, value);
    if (!isEmpty()) {
        // One row is built, then copied to every row.
        std::vector<std::uint8_t> pattern(std::size_t(rowLength_), 0);
        // A Gray1 pattern sets whole bytes, padding bits included. Other formats copy only width ×
        // bytes-per-pixel per row, so row padding is not touched.
        if (format == PixelFormat::Gray1)
            std::memset(pattern.data(), pixel.bit ? 0xFF : 0x00, pattern.size());
        else
            fillRowSpan(pattern.data(), 0, width_ - 1, pixel);
        const std::size_t bytes =
            format == PixelFormat::Gray1 ? pattern.size() : std::size_t(width_) * std::size_t(bitCount_ / 8);
        for (int y = 0; y < height_; ++y)
            std::memcpy(getScanLine(y), pattern.data(), bytes);
    }
    // Set even for an empty picture, which has no pixels to contradict it.
    full_ = pixel.full;
}

void Bitmap::fillRect(int x1, int y1, int x2, int y2, double value)
{
    const FillPixel pixel = encodeFillValue(getPixelFormat(), value);
    const int width = getWidth(), height = getHeight();
    // Clipping to the picture: x1 = -5, x2 = 3 on a width of 10 becomes 0..3.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width - 1);
    y2 = std::min(y2, height - 1);
    // An inverted or fully clipped rectangle changes nothing, full_ included.
    if (isEmpty() || x1 > x2 || y1 > y2)
        return;
    for (int y = y1; y <= y2; ++y)
        fillRowSpan(getScanLine(y), x1, x2, pixel);
    // Only a fill of the maximum over the whole picture makes it known to be full.
    if (!pixel.full)
        full_ = false;
    else if (x1 == 0 && y1 == 0 && x2 == width - 1 && y2 == height - 1)
        full_ = true;
}

bool Bitmap::assignPixels(const Bitmap& source)
{
    // Stays true on every path except reuse of the existing block.
    forceAllocate_ = true;
    // A platform bitmap refuses an empty source and is left untouched, which makes the caller
    // stop. Otherwise it is allocated at the source's size and format, and it may store that
    // format differently.
    if (location_ == Location::PlatformBitmap) {
        if (source.isEmpty())
            return false;
        allocate(source.getWidth(), source.getHeight(), source.getPixelFormat());
    } else {
        const int alignment = source.bitAlignment_;
        // Reuse needs a memory block with rows, the same alignment, size and format, and a byte
        // size rowLength_ × height_ no larger than minFileSize_.
        const bool sameShape = location_ == Location::Memory && bits_ && alignment == bitAlignment_ &&
                               width_ == source.getWidth() && height_ == source.getHeight() &&
                               pixelFormat_ == source.getPixelFormat() &&
                               std::int64_t(rowLength_) * height_ <= minFileSize_;
        // The reused rows are overwritten below; only the alpha plane and the full flag need
        // resetting.
        if (sameShape) {
            // The block already has the source's shape: reuse it rather than free and allocate.
            alphaChannel_.reset();
            forceAllocate_ = false;
            full_ = false;
        } else {
            // The source's alignment is taken before allocate, so the new rows have the same
            // layout.
            freeImage(false);
            bitAlignment_ = alignment;
            allocate(source.getWidth(), source.getHeight(), source.getPixelFormat());
        }
    }
    // Raw rows and palette are copied only when the stored formats match. Otherwise the pixels are
    // converted with this picture's dither method and colour count.
    if (getPixelFormat() == source.getPixelFormat()) {
        copyRowsFrom(source);
        copyPaletteFrom(source);
    } else {
        // A platform bitmap holds Gray16 as Gray8: convert rather than copy raw bytes.
        convertPixels(source, *this, ditherMethod_, quantizeColorCount_);
    }
    return true;
}

void Bitmap::assign(const Bitmap& source)
{
    if (&source == this)
        return;
    // An empty source refused by a platform bitmap leaves this picture entirely unchanged.
    if (!assignPixels(source))
        return;
    full_ = source.full_;
    // An alpha plane never gets a plane of its own. An owner copies the source's plane into its
    // existing one, or into a new one left unfilled because it is overwritten at once. With no
    // source plane, it drops its own.
    if (!isAlphaPlane_) {
        if (source.alphaChannel_) {
            if (!alphaChannel_)
                alphaChannel_ = newAlphaPlane(false);
            alphaChannel_->assign(*source.alphaChannel_);
        } else {
            alphaChannel_.reset();
        }
    }
    ditherMethod_ = source.ditherMethod_;
    display_ = source.display_;
}

void Bitmap::assignImage(const Bitmap& source)
{
    if (&source == this)
        return;
    // The plane is moved out first because the reuse path in assignPixels resets alphaChannel_. It
    // is put back whether or not the pixels were assigned.
    auto keptAlpha = std::move(alphaChannel_);
    const bool assigned = assignPixels(source);
    alphaChannel_ = std::move(keptAlpha);
    if (!assigned)
        return;
    // The kept plane must keep the owner's size.
    if (alphaChannel_)
        alphaChannel_->resizeKeeping(getWidth(), getHeight());
    // Cleared because the kept plane no longer follows the source's full flag.
    full_ = false;
}

void Bitmap::assign(const QImage& source)
{
    QImage image = source;
    // The converted copy is wrapped without a second copy. assign below copies out of it before
    // image and wrapper go out of scope.
    convertToDirectImageFormat(image);
    Bitmap wrapper;
    wrapper.wrapPlatformBitmap(&image, false);
    // Alpha is read from an ARGB32 conversion of the original, then stored one byte per pixel in
    // the wrapper's Gray8 plane. syncFull then marks the plane full only if every pixel is 255.
    if (source.hasAlphaChannel() && !image.isNull()) {
        const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
        Bitmap& alpha = wrapper.getAlphaChannel();
        for (int y = 0; y < argb.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            std::uint8_t* out = alpha.getScanLine(y);
            for (int x = 0; x < argb.width(); ++x)
                out[x] = std::uint8_t(qAlpha(in[x]));
        }
        alpha.syncFull();
    }
    assign(wrapper);
}

// Corners are inclusive. The rectangle is clipped on both sides, and the palette and, if asked,
// the alpha plane go along.
void Bitmap::copyRectTo(Bitmap& dest, int x1, int y1, int x2, int y2, int destX, int destY,
                        bool copyAlpha) const
{
    const PixelFormat format = getPixelFormat();
    if (format != dest.getPixelFormat())
        throw std::invalid_argument(
            "A rectangle can only be copied between pictures of the same pixel format");
    if (x1 > x2 || y1 > y2)
        return;
    // The recursion ends because the scratch block is a different object. Its first copy also
    // clips the rectangle to this picture.
    if (&dest == this) {
        // Overlapping source and destination: go through a copy of the block.
        auto block = makeScratch(Location::Memory);
        block->allocate(x2 - x1 + 1, y2 - y1 + 1, format);
        copyRectTo(*block, x1, y1, x2, y2, 0, 0, copyAlpha);
        block->copyRectTo(dest, 0, 0, block->getWidth() - 1, block->getHeight() - 1, destX, destY, copyAlpha);
        return;
    }
    // Clip to the source, then to the destination, moving the other side along.
    if (x1 < 0) {
        // Example: x1 = -3 with destX = 5 becomes x1 = 0, destX = 8, so the pixel that lands at 8
        // is still source column 0.
        destX -= x1;
        x1 = 0;
    }
    if (y1 < 0) {
        destY -= y1;
        y1 = 0;
    }
    x2 = std::min(x2, getWidth() - 1);
    y2 = std::min(y2, getHeight() - 1);
    if (destX < 0) {
        // Example: destX = -2 with x1 = 4 becomes x1 = 6, destX = 0, skipping the two source
        // columns that would fall left of the destination.
        x1 -= destX;
        destX = 0;
    }
    if (destY < 0) {
        y1 -= destY;
        destY = 0;
    }
    // Limits the width to what fits from destX. With a destination width of 10, destX = 8 and x1 =
    // 0, x2 ≤ 1, so two pixels are copied.
    x2 = std::min(x2, x1 + dest.getWidth() - 1 - destX);
    y2 = std::min(y2, y1 + dest.getHeight() - 1 - destY);
    if (x1 > x2 || y1 > y2 || isEmpty() || dest.isEmpty())
        return;
    const int count = x2 - x1 + 1;
    const int bytesPerPixel = getBitCount() / 8;
    for (int y = y1; y <= y2; ++y) {
        const std::uint8_t* in = getScanLine(y);
        std::uint8_t* out = dest.getScanLine(destY + (y - y1));
        // Gray1 offsets need not fall on byte boundaries, so its bits are copied singly. Other
        // formats use whole bytes at bitCount / 8 per pixel.
        if (format == PixelFormat::Gray1)
            copyBits(in, x1, out, destX, count);
        else
            std::memcpy(out + std::size_t(destX) * bytesPerPixel, in + std::size_t(x1) * bytesPerPixel,
                        std::size_t(count) * bytesPerPixel);
    }
    dest.copyPaletteFrom(*this);
    // The destination stays full only if both pictures were known full.
    dest.full_ = dest.full_ && full_;
    // The same clipped rectangle is copied between the planes, with copyAlpha false because planes
    // have no planes. If the destination had no plane, getAlphaChannel first gives it an opaque
    // one.
    if (copyAlpha && alphaChannel_ && !dest.isAlphaPlane_)
        alphaChannel_->copyRectTo(dest.getAlphaChannel(), x1, y1, x2, y2, destX, destY, false);
}

// --- Alpha plane -----------------------------------------------------------------------------

std::unique_ptr<Bitmap> Bitmap::newAlphaPlane(bool opaque) const
{
    // A platform-bitmap owner gets a memory plane; other owners keep their own location.
    auto plane = makeScratch(location_ == Location::PlatformBitmap ? Location::Memory : location_);
    plane->isAlphaPlane_ = true;
    plane->bitAlignment_ = 32;
    plane->allocate(width_, height_, PixelFormat::Gray8);
    // Filling with 255 also sets the plane's full flag. A non-opaque plane keeps whatever allocate
    // left in it.
    if (opaque)
        plane->fill(255);
    return plane;
}

Bitmap& Bitmap::getAlphaChannel()
{
    // A plane answers for itself, so getAlpha and setAlpha also work when called on the plane
    // directly.
    if (isAlphaPlane_)
        return *this;
    syncPlatform();
    if (!alphaChannel_)
        alphaChannel_ = newAlphaPlane(true);
    return *alphaChannel_;
}

// Takes ownership of the new plane and returns the previous one, or null. A null argument removes
// the plane and hands back the old one.
std::unique_ptr<Bitmap> Bitmap::setAlphaChannel(std::unique_ptr<Bitmap> plane)
{
    if (plane) {
        if (isAlphaPlane_)
            throw std::logic_error("An alpha plane cannot have an alpha plane of its own");
        if (plane->getPixelFormat() != PixelFormat::Gray8 || plane->getWidth() != getWidth() ||
            plane->getHeight() != getHeight())
            throw std::invalid_argument("An alpha plane must be a Gray8 picture of " +
                                        std::to_string(getWidth()) + " x " + std::to_string(getHeight()) +
                                        " pixels");
        // An accepted plane is marked as a plane and loses any plane of its own.
        plane->isAlphaPlane_ = true;
        plane->alphaChannel_.reset();
    }
    std::swap(alphaChannel_, plane);
    return plane;
}

int Bitmap::getAlpha(int x, int y)
{
    // On an owner without a plane this first creates an opaque one, so the answer is 255.
    if (!isAlphaPlane_)
        return getAlphaChannel().getAlpha(x, y);
    checkPoint(x, y);
    return getScanLine(y)[x];
}

void Bitmap::setAlpha(int x, int y, int value)
{
    // Out-of-range values clamp: 300 becomes 255, -4 becomes 0.
    const auto alpha = std::uint8_t(std::clamp(value, 0, 255));
    Bitmap& plane = getAlphaChannel();
    plane.checkPoint(x, y);
    plane.getScanLine(y)[x] = alpha;
    // The plane's own flag must drop too: drawing skips a plane that claims to be full.
    if (alpha < 255) {
        full_ = false;
        plane.full_ = false;
    }
}

void Bitmap::removeAlphaChannel(bool merge, Color background)
{
    if (isAlphaPlane_ || !alphaChannel_)
        return;
    // Only Rgb24 pictures are blended with the background. For other formats, or an empty picture,
    // the plane is simply dropped.
    if (merge && getPixelFormat() == PixelFormat::Rgb24 && !isEmpty()) {
        const Color colour = resolveColor(background);
        // The components are ordered blue, green, red to match the byte order passed to
        // mergeAlphaRow.
        const Rgb bg{colorBlue(colour), colorGreen(colour), colorRed(colour)};
        const int width = getWidth();
        for (int y = 0; y < height_; ++y)
            mergeAlphaRow(getScanLine(y), alphaChannel_->getScanLine(y), width, bg);
    }
    alphaChannel_.reset();
}

void Bitmap::syncFull()
{
    if (isEmpty()) {
        full_ = true;
        return;
    }
    // The length counts only bytes up to the next whole byte, not padding to the row alignment.
    // The scan stops at the first row holding a byte other than 0xFF.
    const std::size_t bytes = std::size_t(calcRowLength(width_, bitCount_, 8));
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* row = getScanLine(y);
        std::uint8_t all = 0xFF;
        for (std::size_t i = 0; i < bytes; ++i)
            all &= row[i];
        if (all != 0xFF) {
            full_ = false;
            return;
        }
    }
    full_ = true;
}

// --- Settings --------------------------------------------------------------------------------

void Bitmap::setQuantizeColorCount(int count)
{
    // Out-of-range counts clamp, for example 1 becomes 2 and 1000 becomes 256.
    quantizeColorCount_ = std::clamp(count, 2, 256);
}

std::int32_t Bitmap::getChannelOffset(int channel) const
{
    // at() throws std::out_of_range for any channel outside 0..3; a negative index becomes a huge
    // size_t and throws too.
    return display_.channelOffset.at(std::size_t(channel));
}

void Bitmap::setChannelOffset(int channel, std::int32_t value)
{
    display_.channelOffset.at(std::size_t(channel)) = value;
    // The flag is recomputed from all four offsets, so resetting the last non-zero offset turns it
    // off.
    display_.channelOffsetActive = std::any_of(display_.channelOffset.begin(), display_.channelOffset.end(),
                                               [](auto v) { return v != 0; });
}

void Bitmap::setChannelOffset(const std::array<std::int32_t, 4>& offsets)
{
    display_.channelOffset = offsets;
    display_.channelOffsetActive = std::any_of(offsets.begin(), offsets.end(), [](auto v) { return v != 0; });
}

namespace {

template <typename T> void extendRange(const std::uint8_t* row, int width, double& low, double& high)
{
    for (int x = 0; x < width; ++x) {
        T v;
        // memcpy reads the value without assuming the row is aligned for T. v != v is true only
        // for a NaN float; integers never skip.
        std::memcpy(&v, row + std::size_t(x) * sizeof(T), sizeof(T));
        if (v != v) // NaN
            continue;
        low = std::min(low, double(v));
        high = std::max(high, double(v));
    }
}

} // namespace

void Bitmap::autoCalcBWValues()
{
    void (*scan)(const std::uint8_t*, int, double&, double&) = nullptr;
    switch (getPixelFormat()) {
    case PixelFormat::Gray8:
        scan = extendRange<std::uint8_t>;
        break;
    case PixelFormat::Gray16:
        scan = extendRange<std::uint16_t>;
        break;
    case PixelFormat::Float32:
        scan = extendRange<float>;
        break;
    // Other formats keep their display range as it was.
    default:
        return;
    }
    if (isEmpty())
        return;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (int y = 0; y < height_; ++y)
        scan(getScanLine(y), width_, low, high);
    // If every value was NaN, low is still +infinity and above high, so the range is left alone.
    // Gray8 values 12..200 give black 12 and white 200.
    if (low <= high) {
        display_.blackValue = low;
        display_.whiteValue = high;
    }
}

} // namespace quill
