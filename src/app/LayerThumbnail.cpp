/*
 * Scales a whole picture into a thumbnail. fitInside picks a logical size that keeps the aspect,
 * and makeLayerThumbnail multiplies it by a clamped device pixel ratio and renders the picture
 * over grey.
 */
#include "app/LayerThumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "compose/Render.h"
#include "pixels/Bitmap.h"

namespace quill {

namespace {

// The larger side fills the bounds; the other is scaled along and truncated, in 64 bits so that
// no picture size can overflow.
QSize fitInside(std::int64_t width, std::int64_t height, QSize bounds)
{
    const std::int64_t boundW = std::max(1, bounds.width());
    const std::int64_t boundH = std::max(1, bounds.height());
    // Compares aspects by cross-multiplying: a 400 x 100 picture in 64 x 64 bounds gives 400*64 >=
    // 100*64, so the width is 64 and the height is 100*64/400 = 16.
    if (width * boundH >= height * boundW)
        return QSize(int(boundW), int(std::max<std::int64_t>(1, height * boundW / width)));
    return QSize(int(std::max<std::int64_t>(1, width * boundH / height)), int(boundH));
}

} // namespace

QImage makeLayerThumbnail(Bitmap& picture, QSize bounds, double devicePixelRatio)
{
    const int width = picture.getWidth();
    const int height = picture.getHeight();
    if (picture.isEmpty() || width <= 0 || height <= 0)
        return {};
    // A ratio that is NaN, infinite, zero or negative falls back to 1; any ratio above 16 is
    // capped at 16.
    const double ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? std::min(devicePixelRatio, 16.0) : 1.0;
    const QSize size = (fitInside(width, height, bounds) * ratio).expandedTo(QSize(1, 1));
    QImage thumbnail(size, QImage::Format_BGR888);
    thumbnail.fill(thumbnailBackground);
    renderToPlatformBitmapEx(picture, thumbnail, 0, 0, size.width(), size.height(), 0, 0, width, height, 255,
                             Resampling::None, BlendOp::Normal);
    thumbnail.setDevicePixelRatio(ratio);
    return thumbnail;
}

} // namespace quill
