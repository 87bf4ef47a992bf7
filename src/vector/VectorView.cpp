/*
 * Holds the vector objects and the template, changes them through index-checked setters that
 * repaint, and burns them into the current layer's picture. copyObjectsToBack draws either
 * straight into a 24-bit platform image or, on the graphic path, through a work buffer `scale`
 * times the picture's size. On that path inkWorkBuffer draws each object twice, colour into the
 * buffer and coverage into its Gray8 alpha plane, adds the soft shadow, and returns a
 * scale-aligned region that renderRegion reduces onto the target. copyObjectsToBackWithAlpha inks
 * the same way but hands each region to composeCoverage. The work buffer is kept and reused while
 * its size matches.
 */
#include "vector/VectorView.h"

#include "compose/Render.h"
#include "pixels/Bitmap.h"
#include "pixels/SystemColor.h"
#include "vector/CoverageCompose.h"
#include "vector/ObjectDrawing.h"
#include "vector/SoftShadow.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include <QImage>

namespace quill {

namespace {

// renderRegion picks the triangle filter only at this scale; scale 1 maps pixels one to one
// without filtering.
constexpr int antialiasScale = 2;

// Restores a flag when the scope ends, also when an exception leaves it.
class KeptFlag {
  public:
    explicit KeptFlag(bool& flag) : flag_(flag), kept_(flag) {}
    ~KeptFlag() { flag_ = kept_; }
    KeptFlag(const KeptFlag&) = delete;
    KeptFlag& operator=(const KeptFlag&) = delete;

  private:
    bool& flag_;
    bool kept_;
};

// The object's rectangle at `scale`, grown by the outline width and limited to the buffer.
PixelRegion objectRegion(const VectorObject& object, int scale, int margin, int width, int height)
{
    // Example: left 10, scale 2, margin 3 gives x1 = 17; right 19 gives x2 = 41; both are clamped
    // to 0..width-1.
    return {std::clamp(object.left * scale - margin, 0, width - 1),
            std::clamp(object.top * scale - margin, 0, height - 1),
            std::clamp(object.right * scale + margin, 0, width - 1),
            std::clamp(object.bottom * scale + margin, 0, height - 1)};
}

// The region grown by the shadow margin: its size first (limited to the buffer), then its corner
// (limited at 0).
PixelRegion grownByShadow(const PixelRegion& region, int margin, int width, int height)
{
    // Example: x1 = 2, x2 = 11, margin 4 gives a width of 18 and left 0, so x2 = 17: the part cut
    // off at the left edge is added on the right instead of being dropped.
    const int grownWidth = std::min(region.x2 - region.x1 + 1 + 2 * margin, width);
    const int grownHeight = std::min(region.y2 - region.y1 + 1 + 2 * margin, height);
    const int left = std::max(region.x1 - margin, 0);
    const int top = std::max(region.y1 - margin, 0);
    return {left, top, left + grownWidth - 1, top + grownHeight - 1};
}

// The region kept inside the buffer and widened to whole blocks of scale x scale pixels, so that
// the reduction maps exactly `scale` work pixels onto one picture pixel. The buffer's size is a
// multiple of the scale, so the widened region stays inside it.
PixelRegion alignedToScale(const PixelRegion& region, int scale, int width, int height)
{
    // down rounds to the first pixel of a block and up to its last; at scale 2, x1 = 5 becomes 4
    // and x2 = 8 becomes 9.
    const auto down = [scale](int v) { return v - v % scale; };
    const auto up = [scale](int v) { return v - v % scale + scale - 1; };
    return {down(region.x1), down(region.y1), std::min(up(std::min(region.x2, width - 1)), width - 1),
            std::min(up(std::min(region.y2, height - 1)), height - 1)};
}

void renderRegion(Bitmap& work, QImage& target, const PixelRegion& region, int scale)
{
    const int width = region.x2 - region.x1 + 1;
    const int height = region.y2 - region.y1 + 1;
    RenderParams params;
    params.sourceX = region.x1;
    params.sourceY = region.y1;
    params.sourceWidth = width;
    params.sourceHeight = height;
    // The region is block-aligned, so these divisions are exact; source 4..9 (width 6) at scale 2
    // becomes destination column 2, width 3.
    params.destX = region.x1 / scale;
    params.destY = region.y1 / scale;
    params.destWidth = width / scale;
    params.destHeight = height / scale;
    params.useAlpha = true;
    params.uniformBackground = false;
    params.transparency = 255;
    params.filter = scale == antialiasScale ? Resampling::Triangle : Resampling::None;
    params.releaseTables = false;
    params.operation = BlendOp::Normal;
    renderToPlatformBitmap(work, target, params);
}

} // namespace

VectorView::VectorView(Color background) : LayerView(background)
{
    // Objects added later copy the template, so they start with this font.
    template_.font = viewFont();
}

VectorView::~VectorView() = default;

FontDescription VectorView::viewFont()
{
    return FontDescription{};
}

const VectorObject& VectorView::getObject(std::int32_t index) const
{
    // Reuses the non-const lookup, which only finds the object and changes nothing.
    return const_cast<VectorView*>(this)->object(index);
}

VectorObject& VectorView::object(std::int32_t index)
{
    // The template is returned before the bounds check, so -1 never throws.
    if (index == templateIndex)
        return template_;
    if (index < 0 || index >= getObjectsCount())
        throw std::out_of_range("Object index out of bounds (" + std::to_string(index) + ")");
    return objects_[std::size_t(index)];
}

template <class Change> void VectorView::changeObject(std::int32_t index, Change&& change)
{
    change(object(index));
    // Template changes only prepare future objects and need no repaint.
    if (index != templateIndex)
        update();
}

void VectorView::setObjKind(std::int32_t index, ObjectKind kind)
{
    changeObject(index, [kind](VectorObject& o) {
        o.kind = kind;
        // Only these kinds get a font and text; other kinds keep theirs as they are.
        if (kind == ObjectKind::Text || kind == ObjectKind::LineLabel || kind == ObjectKind::Extended) {
            if (!o.font)
                o.font = viewFont();
            // A null text becomes an empty but non-null one, so the text kinds always carry a real
            // string.
            if (o.text.isNull())
                o.text = QStringLiteral("");
        }
    });
}

void VectorView::setObjLeft(std::int32_t index, std::int32_t x)
{
    changeObject(index, [x](VectorObject& o) {
        // Example: left 10, right 19, x = 30 gives right 39, so the width stays 10.
        o.right += x - o.left;
        o.left = x;
    });
}

void VectorView::setObjTop(std::int32_t index, std::int32_t y)
{
    changeObject(index, [y](VectorObject& o) {
        o.bottom += y - o.top;
        o.top = y;
    });
}

void VectorView::setObjWidth(std::int32_t index, std::int32_t w)
{
    // right is inclusive: left 5 and w = 10 give right 14.
    changeObject(index, [w](VectorObject& o) { o.right = o.left + w - 1; });
}

void VectorView::setObjHeight(std::int32_t index, std::int32_t h)
{
    changeObject(index, [h](VectorObject& o) { o.bottom = o.top + h - 1; });
}

void VectorView::setObjTextAutoSize(std::int32_t index, bool value)
{
    changeObject(index, [value](VectorObject& o) { o.textAutoSize = value; });
}

void VectorView::setObjText(std::int32_t index, const QString& text)
{
    QString stored = text;
    // Removing every carriage return turns CRLF line ends into plain LF.
    stored.remove(QLatin1Char('\r'));
    // The local copy is captured by reference and moved into the object.
    changeObject(index, [&stored](VectorObject& o) { o.text = std::move(stored); });
}

void VectorView::setObjTransparency(std::int32_t index, std::int32_t value)
{
    // Values outside 0..255 are clamped, so 300 is stored as 255.
    changeObject(index, [value](VectorObject& o) { o.transparency = std::clamp(value, 0, 255); });
}

void VectorView::setObjPenColor(std::int32_t index, Color value)
{
    changeObject(index, [value](VectorObject& o) { o.penColor = value; });
}

void VectorView::setObjBrushColor(std::int32_t index, Color value)
{
    changeObject(index, [value](VectorObject& o) { o.brushColor = value; });
}

void VectorView::setObjBrushStyle(std::int32_t index, BrushStyle value)
{
    changeObject(index, [value](VectorObject& o) { o.brushStyle = value; });
}

void VectorView::setObjPenStyle(std::int32_t index, PenStyle value)
{
    changeObject(index, [value](VectorObject& o) { o.penStyle = value; });
}

void VectorView::setObjFont(std::int32_t index, const ColoredFont& font)
{
    changeObject(index, [&font](VectorObject& o) {
        o.font = font.description;
        // Face names longer than maxFaceNameLength are cut to that length.
        o.font->faceName.truncate(maxFaceNameLength);
        o.penColor = font.color;
    });
}

ShadowSettings& VectorView::getObjSoftShadow(std::int32_t index)
{
    // Changes made through this reference do not repaint.
    return object(index).softShadow;
}

void VectorView::setObjGraphicRender(bool value)
{
    graphicRender_ = value;
    update();
}

std::int32_t VectorView::addNewObject()
{
    // The new object is a copy of the template and is always last, so its index is count - 1.
    objects_.push_back(template_);
    update();
    return getObjectsCount() - 1;
}

void VectorView::removeAllObjects()
{
    objects_.clear();
    // Raised only when a handler is set.
    if (onVectorChange)
        onVectorChange(*this);
    update();
}

void VectorView::copyObjectsToBack(bool antialias)
{
    {
        // Antialias forces the graphic path, since only that path draws at the larger scale; the
        // guard puts the user's setting back when the block ends, also when an exception leaves
        // it.
        const KeptFlag keptGraphicRender(graphicRender_);
        if (antialias)
            graphicRender_ = true;
        const int scale = antialias ? antialiasScale : 1;
        Bitmap& target = getWorkBitmap();
        // An empty picture is not drawn on, but the notifications below still run.
        if (!target.isEmpty()) {
            // A 24-bit platform image can be drawn into directly, with no copy or conversion.
            if (target.getLocation() == Location::PlatformBitmap &&
                target.getPixelFormat() == PixelFormat::Rgb24) {
                drawObjects(*target.getPlatformBitmap(), scale);
            } else {
                // Drawn on a 24-bit platform copy, converted back and copied in; the alpha plane stays.
                Bitmap copy;
                copy.setMinFileSize(std::numeric_limits<std::int64_t>::max());
                copy.assign(target);
                copy.removeAlphaChannel(false);
                copy.convertToPixelFormat(PixelFormat::Rgb24);
                copy.setLocation(Location::PlatformBitmap);
                drawObjects(*copy.getPlatformBitmap(), scale);
                // The copy goes back to memory and to the target's format before its pixels
                // replace the target's.
                copy.setLocation(Location::Memory);
                copy.convertToPixelFormat(target.getPixelFormat());
                target.assignImage(copy);
            }
        }
    }
    // Placed after the block, so the graphic render setting is already restored when listeners are
    // told.
    notifyBitmapChanged();
    layerChanged(stack().current(), StackChange::Kind::Picture);
}

void VectorView::drawObjects(QImage& target, int scale)
{
    if (graphicRender_)
        drawObjectsThroughWorkBuffer(target, scale);
    else
        drawObjectsPlain(target);
}

void VectorView::drawObjectsPlain(QImage& target)
{
    for (VectorObject& o : objects_)
        drawObject(target, o, 1, outlineWidth(o, 1, zoomObjectsWidth_), InkMode::Colours);
}

void VectorView::drawObjectsThroughWorkBuffer(QImage& target, int scale)
{
    prepareWorkBitmap(target.width() * scale, target.height() * scale);
    for (VectorObject& o : objects_)
        drawObjectThroughWorkBuffer(target, o, scale);
}

void VectorView::prepareWorkBitmap(int width, int height)
{
    // The buffer is reused when its size is unchanged; inkWorkBuffer refills it for every object
    // anyway.
    if (workBitmap_ && workBitmap_->getWidth() == width && workBitmap_->getHeight() == height)
        return;
    workBitmap_.reset();
    auto work = std::make_unique<Bitmap>();
    work->setLocation(Location::PlatformBitmap);
    work->allocate(width, height, PixelFormat::Rgb24);
    auto plane = std::make_unique<Bitmap>();
    plane->setLocation(Location::PlatformBitmap);
    // The alpha plane matches the colour buffer in size and receives the coverage pass.
    plane->allocate(width, height, PixelFormat::Gray8);
    work->setAlphaChannel(std::move(plane));
    workBitmap_ = std::move(work);
}

// The colour pass starts from the text colour everywhere, so that the rasteriser's smoothed glyph
// edges mix the text colour with itself and the alpha plane alone decides how much shows.
std::optional<PixelRegion> VectorView::inkWorkBuffer(VectorObject& o, int scale)
{
    Bitmap& work = *workBitmap_;
    Bitmap& alpha = work.getAlphaChannel();
    const int penWidth = outlineWidth(o, scale, zoomObjectsWidth_);
    work.fill(double(resolveColor(o.penColor)));
    // Zero alpha means only what this object covers, or its shadow, reaches the target.
    alpha.fill(0);
    // When the colour pass draws nothing, the object is skipped without a coverage pass or shadow.
    if (!drawObject(*work.getPlatformBitmap(), o, scale, penWidth, InkMode::Colours))
        return std::nullopt;
    drawObject(*alpha.getPlatformBitmap(), o, scale, penWidth, InkMode::Coverage);

    const int width = work.getWidth(), height = work.getHeight();
    // The outline width is the margin, so thick outlines stay inside the region.
    PixelRegion region = objectRegion(o, scale, penWidth, width, height);
    if (o.softShadow.enabled) {
        // The shadow's radius and offsets are in picture pixels and are multiplied by the scale to
        // match the buffer.
        const int margin = applySoftShadow(work, o.softShadow.radius * scale, o.softShadow.offsetX * scale,
                                           o.softShadow.offsetY * scale, region);
        region = grownByShadow(region, margin, width, height);
    }
    alpha.setFull(false);
    return alignedToScale(region, scale, width, height);
}

void VectorView::drawObjectThroughWorkBuffer(QImage& target, VectorObject& o, int scale)
{
    if (const auto region = inkWorkBuffer(o, scale))
        renderRegion(*workBitmap_, target, *region, scale);
}

void VectorView::copyObjectsToBackWithAlpha(bool antialias)
{
    Bitmap& target = getWorkBitmap();
    if (!target.isEmpty()) {
        // Checked before the work buffer is prepared, so nothing is drawn or allocated for a
        // picture that is not Rgb24.
        if (target.getPixelFormat() != PixelFormat::Rgb24)
            throw std::logic_error("Objects are drawn with their alpha into 24-bit pictures only");
        const int scale = antialias ? antialiasScale : 1;
        prepareWorkBitmap(target.getWidth() * scale, target.getHeight() * scale);
        // Objects are composed in list order, so later ones lie over earlier ones.
        for (VectorObject& o : objects_)
            if (const auto region = inkWorkBuffer(o, scale))
                composeCoverage(*workBitmap_, *region, scale, target);
    }
    notifyBitmapChanged();
    layerChanged(stack().current(), StackChange::Kind::Picture);
}

} // namespace quill
