#include "app/TextLayer.h"

#include "pixels/Bitmap.h"
#include "vector/TextFont.h"
#include "vector/VectorView.h"

#include <QFontMetrics>
#include <QImage>

namespace quill {

namespace {

constexpr std::int32_t pictureMargin = 10; // picture height over the text box's nominal height
constexpr std::int32_t boxInset = 5;       // picture size over the text box's size
constexpr std::int32_t widthMargin = 15;   // picture width over the measured text width

} // namespace

QString defaultTextCaption()
{
    return QStringLiteral("Quillmoor by Brindlecote");
}

ColoredFont textLayerFont(const TextLayerRequest& request)
{
    FontDescription font;
    font.faceName = request.fontName;
    font.height = fontHeightForPoints(request.fontSize);
    font.weight = request.fontStyle.contains(FontStyle::Bold) ? fontWeightBold : fontWeightNormal;
    font.italic = request.fontStyle.contains(FontStyle::Italic);
    font.underline = request.fontStyle.contains(FontStyle::Underline);
    font.strikeOut = request.fontStyle.contains(FontStyle::StrikeOut);
    return {font, request.color};
}

// The box spans height - 5 rows, and the line is laid out in all of them but the last, so the
// line fits while it is no taller than the point size plus 4.
std::int32_t textLayerHeight(std::int32_t fontSize, std::int32_t lineHeight)
{
    if (lineHeight > fontSize + pictureMargin - boxInset - 1)
        return lineHeight + pictureMargin;
    return fontSize + pictureMargin;
}

std::int32_t addTextLayer(VectorView& view, const TextLayerRequest& request)
{
    const std::int32_t index = view.layersAdd();
    const QString text = request.text.isEmpty() ? defaultTextCaption() : request.text;
    const ColoredFont font = textLayerFont(request);

    Bitmap& picture = view.getWorkBitmap();
    const QImage surface(1, 1, QImage::Format_BGR888); // measured on the kind of surface it is drawn on
    const QFontMetrics metrics(toolkitFont(font.description, font.description.height), &surface);
    const std::int32_t textWidth = metrics.horizontalAdvance(text);
    const std::int32_t height = textLayerHeight(request.fontSize, metrics.height());
    picture.resize(textWidth + widthMargin, height, double(colorWhite), 255, HAlign::Left, VAlign::Top);

    const std::int32_t t = VectorView::templateIndex;
    view.setObjKind(t, ObjectKind::Text);
    view.setObjLeft(t, 0);
    view.setObjHeight(t, height - boxInset);
    view.setObjWidth(t, textWidth + widthMargin - boxInset);
    view.setObjTop(t, 0);
    view.setObjTextAutoSize(t, false);
    view.setObjText(t, text);
    view.setObjTransparency(t, 255);
    view.setObjPenColor(t, request.color);
    view.setObjBrushColor(t, request.color);
    view.setObjBrushStyle(t, BrushStyle::Clear);
    view.setObjPenStyle(t, PenStyle::Clear);
    view.setObjFont(t, font);
    view.setObjGraphicRender(request.shadow);
    view.getObjSoftShadow(t).enabled = request.shadow;

    view.addNewObject();
    view.copyObjectsToBack(request.antialias);
    view.removeAllObjects();
    return index;
}

} // namespace quill
