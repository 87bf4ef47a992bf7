/*
 * Turns picture planes into a toolkit image and draws it. setPicture and setMessage each replace
 * what the other set, and paintEvent draws the image when there is one, otherwise the message. The
 * drawing scale fits either the image or a reference size into the pane, capped at one device
 * pixel per picture pixel, with the corner on a whole device pixel.
 */
#include "processing/PreviewPane.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quill {

QImage toImage(const PicturePlanes& planes)
{
    const cv::Mat& color = planes.color;
    // An empty colour plane gives a null image, which the pane paints as its message, then empty.
    if (color.empty())
        return {};
    if (color.type() != CV_8UC3 && color.type() != CV_8UC1)
        throw std::invalid_argument("Only grey and colour pictures of 8 bits per channel can be shown");
    if (!planes.hasAlpha()) {
        // Wraps the rows in place, using the matrix step as the stride, then copies so the image
        // owns its pixels instead of pointing into the matrix's memory.
        const QImage view(color.data, color.cols, color.rows, qsizetype(color.step),
                          color.channels() == 3 ? QImage::Format_BGR888 : QImage::Format_Grayscale8);
        return view.copy();
    }
    QImage image(color.cols, color.rows, QImage::Format_ARGB32);
    const int channels = color.channels();
    for (int y = 0; y < color.rows; ++y) {
        const std::uint8_t* in = color.ptr<std::uint8_t>(y);
        const std::uint8_t* alpha = planes.alpha.ptr<std::uint8_t>(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < color.cols; ++x) {
            const std::uint8_t* p = in + x * channels;
            // OpenCV keeps colour as blue, green, red, so p[2] is red; a grey pixel repeats its
            // one value. Alpha goes in unpremultiplied, as Format_ARGB32 expects.
            out[x] = channels == 3 ? qRgba(p[2], p[1], p[0], alpha[x]) : qRgba(p[0], p[0], p[0], alpha[x]);
        }
    }
    return image;
}

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(120, 90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PreviewPane::setPicture(const PicturePlanes& planes)
{
    image_ = toImage(planes);
    message_.clear();
    update();
}

void PreviewPane::setMessage(const QString& message)
{
    image_ = QImage();
    message_ = message;
    update();
}

void PreviewPane::setReferenceSize(QSize size)
{
    // An equal size leaves the pane as it is and asks for no repaint.
    if (size == referenceSize_)
        return;
    referenceSize_ = size;
    update();
}

void PreviewPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().dark());
    if (image_.isNull()) {
        painter.setPen(palette().brightText().color());
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, message_);
        return;
    }
    // Scales in logical pixels per picture pixel; at most one device pixel per picture pixel, and
    // the corner on a whole device pixel, so that a picture shown whole is not resampled.
    const double ratio = devicePixelRatioF();
    const QSize fitted = referenceSize_.isValid() ? referenceSize_ : image_.size();
    // Example: ratio 2, pane 400x300, picture 640x480 gives min(0.5, 0.625, 0.625) = 0.5. The
    // picture is drawn at 320x240 logical pixels, one device pixel per picture pixel.
    const double scale =
        std::min({1.0 / ratio, double(width()) / fitted.width(), double(height()) / fitted.height()});
    const QSizeF drawn(image_.width() * scale, image_.height() * scale);
    const QPointF origin = painter.deviceTransform().map(QPointF(0, 0));
    const auto snapped = [&](double free, double originOnDevice) {
        // Half the free space in device pixels, plus the widget's device origin, is rounded and
        // taken back to logical pixels. With free 101, ratio 1 and origin 10 that gives
        // round(60.5) - 10 = 51. Negative free space, when the picture is larger than its
        // reference, centres it past the pane's edges.
        return (std::round(free / 2.0 * ratio + originOnDevice) - originOnDevice) / ratio;
    };
    const QRectF target(QPointF(snapped(width() - drawn.width(), origin.x()), snapped(height() - drawn.height(), origin.y())),
                        drawn);
    if (image_.hasAlphaChannel()) {
        // Checkerboard where the picture lets the background through.
        QPixmap tile(16, 16);
        tile.fill(Qt::white);
        QPainter tilePainter(&tile);
        tilePainter.fillRect(0, 0, 8, 8, Qt::lightGray);
        tilePainter.fillRect(8, 8, 8, 8, Qt::lightGray);
        tilePainter.end();
        painter.fillRect(target, QBrush(tile));
    }
    // Smoothing is used only when shrinking below one device pixel per picture pixel; at that
    // scale or above, pixels are drawn as they are.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale * ratio < 1.0);
    painter.drawImage(target, image_);
}

} // namespace quill
