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

void LayerView::paintRect(const IntRect& rect)
{
    if (backBuffer_->getWidth() != clientWidth_ || backBuffer_->getHeight() != clientHeight_) {
        backBuffer_->allocate(clientWidth_, clientHeight_, PixelFormat::Rgb24);
        backBufferRows_.clear();
        for (int y = 0; y < backBuffer_->getHeight(); ++y)
            backBufferRows_.push_back(backBuffer_->getScanLine(y));
        backBufferStale_ = true;
    }
    if (!backBufferStale_)
        return;
    paintToEx(*backBuffer_, backBufferRows_, &rect, true, true);
    if (onDrawBackBuffer)
        onDrawBackBuffer(*this);
    backBufferStale_ = false;
}

void LayerView::paintToEx(Bitmap&, std::span<std::uint8_t* const>, const IntRect*, bool, bool) {}

void LayerView::drawLayerBox(Bitmap&, std::int32_t) {}
void LayerView::drawLayerGrips(Bitmap&, std::int32_t) {}
void LayerView::drawLayerOuter(Bitmap&, std::int32_t) {}

std::array<IntRect, 8> LayerView::calcLayerGripCoords(std::int32_t layer) const
{
    return quill::calcLayerGripCoords(getLayer(layer).screenBox);
}

Grip LayerView::findLayerGrip(std::int32_t x, std::int32_t y) const
{
    if (layersCurrent_ < 0 || layersCurrent_ >= getLayersCount())
        return Grip::None;
    return findLayerGripAt(getCurrentLayer().screenBox, x, y);
}

} // namespace quill
