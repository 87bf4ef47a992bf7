/*
 * Changes a Bitmap's size while keeping its pixels. resizeKeeping anchors the old content at the
 * top-left, crops or extends it, and resizes the alpha plane to match; setWidth and setHeight call
 * only it. resize adds alignment. When shrinking, it first moves the kept block to the top-left
 * and then calls resizeKeeping. When growing, it moves the old block to its aligned place
 * afterwards and fills the uncovered border with the fill value, and the plane's border with the
 * fill alpha. moveContent makes each move through a scratch memory copy, alpha included.
 */
#include "pixels/Bitmap.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>

// Size changes that keep the picture: setWidth/setHeight, resize with alignment and fill.
namespace quill {

// --- Shape changes that keep pixels ----------------------------------------------------------

void Bitmap::setWidth(int width)
{
    resizeKeeping(width, getHeight());
}

void Bitmap::setHeight(int height)
{
    resizeKeeping(getWidth(), height);
}

void Bitmap::resizeKeeping(int width, int height)
{
    syncPlatform();
    // Negative sizes count as zero.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_)
        return;
    // With no pixel format there is no buffer, so only the dimensions are recorded.
    if (pixelFormat_ == PixelFormat::None) {
        width_ = width;
        height_ = height;
    } else if (platformBitmap_) {
        // copy() fills the part outside the old picture with zeros and keeps the colour table.
        *platformBitmap_ = platformBitmap_->copy(0, 0, width, height);
        syncPlatform();
        width_ = width;
        height_ = height;
    } else if (width == 0 || height == 0) {
        // A zero dimension leaves no rows to keep, so the buffer is released rather than copied.
        releaseRows();
        setShape(width, height, pixelFormat_);
    } else {
        // The scratch is built at the new size, takes the rows and palette, then swaps buffers
        // with this picture; the old buffer leaves with the scratch.
        auto scratch = makeScratch(location_);
        scratch->allocate(width, height, pixelFormat_);
        scratch->copyRowsFrom(*this);
        scratch->copyPaletteFrom(*this);
        swapImage(*scratch);
    }
    if (alphaChannel_)
        alphaChannel_->resizeKeeping(width, height);
    // Cleared in both directions, shrinking as well as growing.
    full_ = false;
}

void Bitmap::resize(int width, int height, double fillValue, int fillAlpha, HAlign hAlign, VAlign vAlign)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    const int oldWidth = getWidth(), oldHeight = getHeight();
    // delta = |new - old|. Centring takes delta / 2, rounded down; far alignment takes all of
    // delta. From 10 to 15 columns centred, 2 go on the left and 3 on the right.
    auto offset = [](int oldSize, int newSize, bool centre, bool far) {
        const int delta = std::abs(newSize - oldSize);
        return centre ? delta / 2 : far ? delta : 0;
    };
    const bool centreX = hAlign == HAlign::Center, farX = hAlign == HAlign::Right;
    const bool centreY = vAlign == VAlign::Center, farY = vAlign == VAlign::Bottom;
    const int keptWidth = std::min(width, oldWidth), keptHeight = std::min(height, oldHeight);

    // Shrinking: move the kept region to the top-left first.
    const int shrinkX = width < oldWidth ? offset(oldWidth, width, centreX, farX) : 0;
    const int shrinkY = height < oldHeight ? offset(oldHeight, height, centreY, farY) : 0;
    // This must run before resizeKeeping, which would otherwise cut off the kept pixels. Shrinking
    // 10 columns to 5 right-aligned moves columns 5..9 to 0..4.
    if (shrinkX != 0 || shrinkY != 0)
        moveContent(shrinkX, shrinkY, keptWidth, keptHeight, 0, 0);

    resizeKeeping(width, height);
    if (isEmpty())
        return;

    // Growing: move the old picture right/down and fill everything around it.
    const int growX = width > oldWidth ? offset(oldWidth, width, centreX, farX) : 0;
    const int growY = height > oldHeight ? offset(oldHeight, height, centreY, farY) : 0;
    // This runs only after resizeKeeping has made room. When one side shrinks and the other grows,
    // each phase moves only its own axis, since the other offset is 0.
    if (growX != 0 || growY != 0)
        moveContent(0, 0, keptWidth, keptHeight, growX, growY);
    auto fillAround = [&](Bitmap& target, double value) {
        const int right = growX + keptWidth - 1, bottom = growY + keptHeight - 1;
        // An empty old picture leaves nothing to keep, so the whole area is filled.
        if (keptWidth <= 0 || keptHeight <= 0) {
            target.fillRect(0, 0, width - 1, height - 1, value);
            return;
        }
        // Four bands: rows above and below the kept block, then strips left and right of it.
        // Example: 4×4 grown to 8×8 centred puts the block at 2..5, fills rows 0..1 and 6..7, then
        // columns 0..1 and 6..7 of rows 2..5. An empty band, such as growY = 0, is an inverted
        // rectangle that fillRect skips.
        target.fillRect(0, 0, width - 1, growY - 1, value);
        target.fillRect(0, bottom + 1, width - 1, height - 1, value);
        target.fillRect(0, growY, growX - 1, bottom, value);
        target.fillRect(right + 1, growY, width - 1, bottom, value);
    };
    fillAround(*this, fillValue);
    if (alphaChannel_)
        fillAround(*alphaChannel_, fillAlpha);
}

// Moves a width x height block at (x, y) to (destX, destY), alpha plane along.
void Bitmap::moveContent(int x, int y, int width, int height, int destX, int destY)
{
    if (width <= 0 || height <= 0)
        return;
    // The scratch copy lets source and destination overlap. Passing true moves the alpha plane
    // along with the pixels.
    auto block = makeScratch(Location::Memory);
    block->allocate(width, height, getPixelFormat());
    copyRectTo(*block, x, y, x + width - 1, y + height - 1, 0, 0, true);
    block->copyRectTo(*this, 0, 0, width - 1, height - 1, destX, destY, true);
}

} // namespace quill
