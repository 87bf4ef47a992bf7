/*
 * Renders a text layer's picture and keeps its stored description. drawTextLayer measures the
 * text, prepares the view's work bitmap, draws the text through a temporary vector text object,
 * and attaches a record built by textRecordOf; textRequestOf turns such a record back into a
 * request. addTextLayer adds a layer first, so drawTextLayer always targets the current layer.
 * redrawTextLayer reads the old record before drawing replaces it.
 */
#include "app/TextLayer.h"

#include "layers/Layer.h"
#include "pixels/Bitmap.h"
#include "vector/SoftShadow.h"
#include "vector/TextFont.h"
#include "vector/VectorView.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QImage>

namespace quill {

namespace {

constexpr std::int32_t pictureMargin = 10; // box height over the text box's nominal height
constexpr std::int32_t boxInset = 5;       // box size over the text object's size
constexpr std::int32_t widthMargin = 15;   // box width over the measured text width
constexpr double shadowRadius = 3.0;       // the text object's default, never changed

struct TextBox {
    std::int32_t textWidth = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

TextBox measure(const QString& text, const ColoredFont& font, std::int32_t fontSize)
{
    const QImage surface(1, 1, QImage::Format_BGR888); // measured on the kind of surface it is drawn on
    const QFontMetrics metrics(toolkitFont(font.description, font.description.height), &surface);
    TextBox box;
    box.textWidth = metrics.horizontalAdvance(text);
    // For example, text 120 pixels wide gives a box 135 wide, and the object drawn in it is 5
    // narrower, 130.
    box.width = box.textWidth + widthMargin;
    box.height = textLayerHeight(fontSize, metrics.height());
    return box;
}

// A fresh picture for the text: an opaque box, or a transparent plane in the colour the ink will
// have (black under a shadow), so that a transparent pixel lends no other colour when the layer is
// drawn scaled.
void preparePicture(Bitmap& picture, std::int32_t width, std::int32_t height, const TextLayerRequest& request)
{
    picture.setAlphaChannel(nullptr);
    picture.allocate(width, height, PixelFormat::Rgb24);
    if (!request.transparentBackground) {
        picture.fill(double(textBoxColor));
        return;
    }
    picture.fill(double(request.shadow ? Color(0) : request.color));
    // Alpha 0 everywhere, so only what the text drawing covers becomes visible.
    picture.getAlphaChannel().fill(0);
}

void describeTextObject(VectorView& view, const TextLayerRequest& request, const QString& text,
                        const TextBox& box, std::int32_t padding)
{
    const std::int32_t t = VectorView::templateIndex;
    view.setObjKind(t, ObjectKind::Text);
    // Placed at the padding, and the picture is 2 × padding larger each way, so the room around
    // the text lies inside it.
    view.setObjLeft(t, padding);
    view.setObjHeight(t, box.height - boxInset);
    view.setObjWidth(t, box.width - boxInset);
    view.setObjTop(t, padding);
    view.setObjTextAutoSize(t, false);
    view.setObjText(t, text);
    view.setObjTransparency(t, 255);
    view.setObjPenColor(t, request.color);
    view.setObjBrushColor(t, request.color);
    view.setObjBrushStyle(t, BrushStyle::Clear);
    view.setObjPenStyle(t, PenStyle::Clear);
    view.setObjFont(t, textLayerFont(request));
    view.setObjGraphicRender(request.shadow);
    view.getObjSoftShadow(t).enabled = request.shadow;
}

} // namespace

TextLayerRecord textRecordOf(const TextLayerRequest& request)
{
    TextLayerRecord record;
    record.text = request.text.toStdString();
    record.fontName = request.fontName.toStdString();
    record.fontSize = request.fontSize;
    record.color = request.color;
    record.fontStyle = request.fontStyle.bits();
    record.shadow = request.shadow;
    record.antialias = request.antialias;
    record.transparentBackground = request.transparentBackground;
    return record;
}

TextLayerRequest textRequestOf(const TextLayerRecord& record)
{
    TextLayerRequest request;
    request.text = QString::fromStdString(record.text);
    request.fontName = QString::fromStdString(record.fontName);
    request.fontSize = record.fontSize;
    // Only the low 24 bits are kept, so any byte stored above the colour is dropped.
    request.color = record.color & 0xFFFFFF;
    // Bit n of the stored mask turns on FontStyle(n); bits at or above fontStyleCount are ignored.
    for (int style = 0; style < fontStyleCount; ++style)
        if (record.fontStyle & (1u << style))
            request.fontStyle.insert(FontStyle(style));
    request.shadow = record.shadow;
    request.antialias = record.antialias;
    request.transparentBackground = record.transparentBackground;
    return request;
}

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
    // For size 8, a 15-pixel line exceeds 12 and gives height 25, while a 12-pixel line gives 18.
    if (lineHeight > fontSize + pictureMargin - boxInset - 1)
        return lineHeight + pictureMargin;
    return fontSize + pictureMargin;
}

// The shadow blurs the object's region grown by half the shadow margin, plus the outline margin;
// at twice the size when antialiased, which is the wider of the two in picture pixels.
std::int32_t textLayerPadding(const TextLayerRequest& request)
{
    // An opaque box or no shadow needs no room around the text.
    if (!request.transparentBackground || !request.shadow)
        return 0;
    constexpr int scale = 2;
    const int reach = softShadowMargin(shadowRadius * scale, 0, 0) / 2 + scale;
    // Rounded up to picture pixels: a reach of 7 at double size gives 4.
    return (reach + scale - 1) / scale;
}

IntRect visiblePictureRect(const LayerView& view)
{
    const ViewGeometry& g = view.geometry();
    IntRect r;
    // The client area's corners are mapped into picture coordinates and clamped to the picture,
    // with right and bottom never below left and top, so the rectangle can be empty but never
    // inverted.
    r.left = std::clamp(g.xScr2Bmp(0), 0, g.getPictureWidth());
    r.top = std::clamp(g.yScr2Bmp(0), 0, g.getPictureHeight());
    r.right = std::clamp(g.xScr2Bmp(g.getClientWidth()), r.left, g.getPictureWidth());
    r.bottom = std::clamp(g.yScr2Bmp(g.getClientHeight()), r.top, g.getPictureHeight());
    return r;
}

void drawTextLayer(VectorView& view, const TextLayerRequest& request)
{
    // An empty text draws the default caption, but the record keeps the empty text because
    // textRecordOf reads the request.
    const QString text = request.text.isEmpty() ? defaultTextCaption() : request.text;
    const TextBox box = measure(text, textLayerFont(request), request.fontSize);
    const std::int32_t padding = textLayerPadding(request);
    preparePicture(view.getWorkBitmap(), box.width + 2 * padding, box.height + 2 * padding, request);

    describeTextObject(view, request, text, box, padding);
    view.addNewObject();
    // The alpha-writing copy is used only for the transparent background prepared above.
    if (request.transparentBackground)
        view.copyObjectsToBackWithAlpha(request.antialias);
    else
        view.copyObjectsToBack(request.antialias);
    // The temporary object is removed once drawn, so the view keeps no vector object for the text.
    view.removeAllObjects();
    attachTextLayerRecord(view.stack().currentLayer(), textRecordOf(request));
}

std::int32_t addTextLayer(VectorView& view, const TextLayerRequest& request)
{
    const IntRect visible = visiblePictureRect(view);
    const std::int32_t index = view.layersAdd();
    drawTextLayer(view, request);
    Layer& layer = view.stack().currentLayer();
    const std::int32_t centreX = visible.left + (visible.right - visible.left) / 2;
    const std::int32_t centreY = visible.top + (visible.bottom - visible.top) / 2;
    // Centred on the visible part but never left of or above it: with visible x from 100 to 500, a
    // 200-wide layer gets originX 200, and a 600-wide one gets 100.
    layer.originX = std::max(centreX - layer.getWidth() / 2, visible.left);
    layer.originY = std::max(centreY - layer.getHeight() / 2, visible.top);
    view.update();
    return index;
}

void redrawTextLayer(VectorView& view, const TextLayerRequest& request)
{
    Layer& layer = view.stack().currentLayer();
    // Read before drawTextLayer attaches the new record, so the old padding is still known.
    const auto before = textLayerRecordOf(layer);
    const std::int32_t oldPadding = before ? textLayerPadding(textRequestOf(*before)) : 0;
    const std::int32_t oldWidth = layer.getBitmap().getWidth(), oldHeight = layer.getBitmap().getHeight();
    // A non-zero width is kept in proportion to the bitmap: 180 over an old 120 gives 1.5. A zero
    // width or an empty old bitmap gives 1.
    const double scaleX = layer.width != 0 && oldWidth > 0 ? double(layer.width) / oldWidth : 1.0;
    const double scaleY = layer.height != 0 && oldHeight > 0 ? double(layer.height) / oldHeight : 1.0;

    drawTextLayer(view, request);

    // The origin moves by the change in padding, in displayed pixels. Turning the shadow off with
    // an old padding of 4 at scale 1.5 moves originX by 6.
    const std::int32_t shift = oldPadding - textLayerPadding(request);
    layer.originX += std::int32_t(std::lround(shift * scaleX));
    layer.originY += std::int32_t(std::lround(shift * scaleY));
    // A new 120-pixel bitmap at scale 1.5 gets width 180. A zero width stays zero, and a scaled
    // width is at least 1.
    if (layer.width != 0)
        layer.width = std::max(1, std::int32_t(std::lround(layer.getBitmap().getWidth() * scaleX)));
    if (layer.height != 0)
        layer.height = std::max(1, std::int32_t(std::lround(layer.getBitmap().getHeight() * scaleY)));
    view.update();
}

} // namespace quill
