/*
 * Draws the program's icon from one list of shapes, three offset rounded cards and a quill, all
 * described on a 256-unit design square. paintAppIcon scales a painter by size/256, then fills and
 * strokes each shape into a transparent premultiplied image. appIconSvg writes the same shapes as
 * SVG paths in a 256 viewBox, translating each painter path element by element. appIcon collects
 * raster copies at seven sizes into a QIcon. Because all three read iconShapes, a change to a
 * shape appears in every form.
 */
#include "app/AppIcon.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <vector>

namespace quill {

namespace {

// The drawing is designed on a 256-unit square.
constexpr double designSize = 256.0;

// An invalid fill means the shape is not filled; a strokeWidth of 0 means no outline in the raster
// drawing.
struct IconShape {
    QPainterPath path;
    QColor fill;
    QColor stroke;
    double strokeWidth = 0.0;
};

QPainterPath roundedCard(double x, double y)
{
    QPainterPath path;
    // Cards are 148 × 112 with corner radius 14; the three origins step by (36, 42), so the last
    // ends at (236, 226), inside the square.
    path.addRoundedRect(QRectF(x, y, 148, 112), 14, 14);
    return path;
}

// A feather: two arcs meeting at the tip, with the shaft running out below.
QPainterPath quillVane()
{
    QPainterPath path;
    path.moveTo(70, 214);
    path.cubicTo(96, 150, 150, 66, 236, 18);
    path.cubicTo(214, 92, 160, 166, 86, 206);
    path.closeSubpath();
    return path;
}

// An open path that is only stroked: its shape entry has an invalid fill, giving no brush in
// raster and fill "none" in SVG.
QPainterPath quillShaft()
{
    QPainterPath path;
    path.moveTo(40, 244);
    path.cubicTo(90, 180, 150, 100, 226, 30);
    return path;
}

std::vector<IconShape> iconShapes()
{
    const QColor outline(0x1f, 0x2a, 0x44);
    return {
        {roundedCard(16, 30), QColor(0x3d, 0x7e, 0xd6), outline, 6},
        {roundedCard(52, 72), QColor(0xf2, 0xa1, 0x2c), outline, 6},
        {roundedCard(88, 114), QColor(0x4c, 0xb8, 0x7a), outline, 6},
        {quillVane(), QColor(0xfa, 0xfa, 0xf4), outline, 6},
        {quillShaft(), QColor(), outline, 7},
    };
}

QString number(double value)
{
    // Six significant digits keep whole coordinates short, so 148 is written as "148".
    return QString::number(value, 'g', 6);
}

// SVG path data of a painter path: its elements are moves, lines and cubic curves (a curve's
// element is followed by its two further points).
QString svgPathData(const QPainterPath& path)
{
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            parts << QStringLiteral("M%1 %2").arg(number(e.x), number(e.y));
        } else if (e.isLineTo()) {
            parts << QStringLiteral("L%1 %2").arg(number(e.x), number(e.y));
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            parts << QStringLiteral("C%1 %2 %3 %4 %5 %6")
                         .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x),
                              number(end.y));
            i += 2;
        }
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

QImage paintAppIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps design units to pixels; at size 32 the factor is 0.125, so a stroke width of 6 becomes
    // 0.75 pixels.
    painter.scale(size / designSize, size / designSize);
    for (const IconShape& shape : iconShapes()) {
        painter.setBrush(shape.fill.isValid() ? QBrush(shape.fill) : Qt::NoBrush);
        QPen pen(shape.stroke, shape.strokeWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        // A QPen of width 0 draws a cosmetic one-pixel line, so a zero width selects NoPen
        // instead.
        painter.setPen(shape.strokeWidth > 0 ? pen : QPen(Qt::NoPen));
        painter.drawPath(shape.path);
    }
    return image;
}

QString appIconSvg()
{
    // The 256 width, height and viewBox match designSize, so path coordinates are written
    // unscaled.
    QString svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                                 "viewBox=\"0 0 256 256\">\n");
    for (const IconShape& shape : iconShapes()) {
        svg += QStringLiteral("  <path d=\"%1\" fill=\"%2\" stroke=\"%3\" stroke-width=\"%4\" "
                              "stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n")
                   .arg(svgPathData(shape.path),
                        shape.fill.isValid() ? shape.fill.name() : QStringLiteral("none"),
                        shape.stroke.name(), number(shape.strokeWidth));
    }
    svg += QStringLiteral("</svg>\n");
    return svg;
}

QIcon appIcon()
{
    QIcon icon;
    // Each size is painted from the shapes rather than scaled from one image, so every size gets
    // its own antialiasing.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(paintAppIcon(size)));
    return icon;
}

} // namespace quill
