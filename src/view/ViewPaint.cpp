#include "view/LayerView.h"

#include <QImage>

#include <algorithm>

namespace quill {

std::unique_ptr<Bitmap> LayerView::makeBackBuffer(std::int32_t width, std::int32_t height)
{
    auto buffer = std::make_unique<Bitmap>();
    buffer->setLocation(Location::PlatformBitmap);
    buffer->allocate(width, height, PixelFormat::Rgb24);
    return buffer;
}

const QImage* LayerView::getBackBufferImage() const
{
    return backBuffer_->getPlatformBitmapIfAny();
}

void LayerView::paint()
{
    if (clientWidth_ <= 0 || clientHeight_ <= 0)
        return;
    if (paintLockCount_ == 0)
        paintRect({0, 0, clientWidth_, clientHeight_});
    repaintAll_ = false;
    if (onPaint)
        onPaint(*this);
}

// A stale back buffer is recomposed whole, whatever part the window asks for: the flag covers the
// whole buffer, so a partial recomposition would leave old pixels that later paints copy.
void LayerView::paintRect(const IntRect& /*rect*/)
{
    if (backBuffer_->getWidth() != clientWidth_ || backBuffer_->getHeight() != clientHeight_) {
        backBuffer_->allocate(clientWidth_, clientHeight_, PixelFormat::Rgb24);
        backBufferStale_ = true;
    }
    if (!backBufferStale_ || backBuffer_->isEmpty())
        return;
    // Re-read each time: a widget that shared the image may have made it copy its rows.
    backBufferRows_.resize(std::size_t(backBuffer_->getHeight()));
    for (int y = 0; y < backBuffer_->getHeight(); ++y)
        backBufferRows_[std::size_t(y)] = backBuffer_->getScanLine(y);
    const IntRect whole{0, 0, clientWidth_, clientHeight_};
    paintToEx(*backBuffer_, backBufferRows_, &whole, true, true);
    if (onDrawBackBuffer)
        onDrawBackBuffer(*this);
    backBufferStale_ = false;
}

} // namespace quill
