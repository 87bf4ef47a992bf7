/*
 * Draws one vector object onto a toolkit image with every coordinate multiplied by the scale:
 * first its frame and then, for text objects with a font, its text line. drawObject picks the
 * colours, either the object's own or the grey level of its transparency for coverage, and paints
 * the frame through drawFrame. It then builds the font with toolkitFont and measures the line.
 * textOffset uses that measurement to place the rotated line inside the rectangle, and the line is
 * drawn clipped to it. The style helpers map the object's pen and brush enums to toolkit styles;
 * any case they do not list falls back to solid.
 */
#include "vector/ObjectDrawing.h"

#include "pixels/SystemColor.h"
#include "vector/TextFont.h"

#include <cmath>
#include <numbers>

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>

namespace quill {

namespace {

Qt::PenStyle toolkitPenStyle(PenStyle style)
{
    switch (style) {
    case PenStyle::Dash:
        return Qt::DashLine;
    case PenStyle::Dot:
        return Qt::DotLine;
    case PenStyle::DashDot:
        return Qt::DashDotLine;
    case PenStyle::DashDotDot:
        return Qt::DashDotDotLine;
    case PenStyle::Clear:
        return Qt::NoPen;
    case PenStyle::Solid:
    case PenStyle::InsideFrame:
        break;
    }
    return Qt::SolidLine;
}

Qt::BrushStyle toolkitBrushStyle(BrushStyle style)
{
    switch (style) {
    case BrushStyle::Clear:
        return Qt::NoBrush;
    case BrushStyle::Horizontal:
        return Qt::HorPattern;
    case BrushStyle::Vertical:
        return Qt::VerPattern;
    case BrushStyle::FDiagonal:
        return Qt::FDiagPattern;
    case BrushStyle::BDiagonal:
        return Qt::BDiagPattern;
    case BrushStyle::Cross:
        return Qt::CrossPattern;
    case BrushStyle::DiagCross:
        return Qt::DiagCrossPattern;
    case BrushStyle::Solid:
        break;
    }
    return Qt::SolidPattern;
}

QColor toolkitColor(Color value)
{
    // The value passes through resolveColor before being split into red, green and blue, so the
    // toolkit colour is always opaque.
    const Color c = resolveColor(value);
    return QColor(colorRed(c), colorGreen(c), colorBlue(c));
}

// Where the text line's top-left corner goes relative to the scaled rectangle's, for a line of
// width wt and cell height ht turned by theta (radians); see TextAlignment.
QPoint textOffset(const VectorObject& object, int scale, int width, int height, int wt, int ht, double theta)
{
    const double s = std::sin(theta), c = std::cos(theta);
    // C++ division truncates toward zero, as the placement rule asks.
    const int dy = int(std::trunc(s * wt + (height - c * ht))) / 2;
    // This keeps the text clear of the pen. With scale 2 and penWidth 1 it is nearbyint(2 x 2.0) =
    // 4 pixels; without a pen it is 0.
    const int outline =
        object.penStyle == PenStyle::Clear ? 0 : int(std::nearbyint(scale * (object.penWidth + 1.0)));
    switch (object.textAlign) {
    case TextAlignment::Left:
        // With no rotation, s is 0 and the line starts at the outline. Turned by theta, the start
        // moves right by |sin(theta) x ht| as well.
        return {std::abs(int(std::trunc(s * ht))) + outline, dy};
    case TextAlignment::Right:
        return {int(std::trunc(width - c * wt)) - outline, dy};
    case TextAlignment::Center:
    case TextAlignment::Justify:
        break;
    }
    // Center and Justify share this formula. For width 100, wt 40 and theta 0, the line starts at
    // (100 - 40) / 2 = 30.
    return {int(std::trunc(width - c * wt - s * ht)) / 2, dy};
}

void drawFrame(QPainter& painter, const QRect& frame, const VectorObject& object, int penWidth,
               const QColor& pen, const QColor& brush)
{
    // Antialiasing is switched off for the frame so that its fill and outline stay on whole
    // pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (object.brushStyle != BrushStyle::Clear)
        painter.fillRect(frame, QBrush(brush, toolkitBrushStyle(object.brushStyle)));
    if (object.penStyle != PenStyle::Clear) {
        painter.setPen(QPen(pen, penWidth, toolkitPenStyle(object.penStyle)));
        painter.setBrush(Qt::NoBrush);
        // The outline is drawn one pixel narrower and shorter so that a one-pixel pen lands on the
        // filled pixels instead of one past them.
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
    }
}

} // namespace

int outlineWidth(const VectorObject& object, int scale, bool zoomObjectsWidth)
{
    if (!zoomObjectsWidth)
        return object.penWidth;
    // For example, scale 3 with penWidth 0 gives max(0, 1) = 1, and scale 2 with penWidth 3 gives
    // 6.
    return std::max(int(std::ceil(double(scale) * object.penWidth)), 1);
}

bool drawObject(QImage& canvas, VectorObject& object, int scale, int penWidth, InkMode mode)
{
    if (!object.isVisible())
        return false;
    const int x1 = object.left * scale, y1 = object.top * scale;
    const int x2 = object.right * scale, y2 = object.bottom * scale;
    const QColor grey(object.transparency, object.transparency, object.transparency);
    const QColor pen = mode == InkMode::Coverage ? grey : toolkitColor(object.penColor);
    const QColor brush = mode == InkMode::Coverage ? grey : toolkitColor(object.brushColor);

    QPainter painter(&canvas);
    // The rectangle spans (x1, y1) to (x2 + 1, y2 + 1), right and bottom excluded.
    drawFrame(painter, QRect(QPoint(x1, y1), QPoint(x2, y2)), object, penWidth, pen, brush);
    if (object.kind != ObjectKind::Text || !object.font)
        return true;

    FontDescription& description = *object.font;
    // This changes the object's own font description, not a copy of it.
    description.quality = FontQuality::Antialiased;
    const std::int32_t height =
        description.height != 0 ? std::int32_t(std::trunc(double(scale) * description.height)) : y2 - y1;
    const QFont font = toolkitFont(description, height);
    const QFontMetrics metrics(font, &canvas);
    // Escapement is in tenths of a degree, so 900 becomes 90 degrees, or pi / 2.
    const double theta = description.escapement / 10.0 * std::numbers::pi / 180.0;
    const QPoint offset = textOffset(object, scale, x2 - x1, y2 - y1, metrics.horizontalAdvance(object.text),
                                     metrics.height(), theta);

    painter.setClipRect(QRect(x1, y1, x2 - x1, y2 - y1));
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The origin moves to the line's top-left corner before the rotation. The angle is negated
    // because the image's y axis points down while escapement counts counter-clockwise.
    painter.translate(x1 + offset.x(), y1 + offset.y());
    painter.rotate(-description.escapement / 10.0);
    // The baseline is placed at the ascent, so the origin is the top of the text cell.
    painter.drawText(QPoint(0, metrics.ascent()), object.text);
    return true;
}

} // namespace quill
