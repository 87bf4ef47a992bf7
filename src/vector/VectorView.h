#pragma once

#include "vector/SoftShadow.h"
#include "vector/VectorObject.h"
#include "view/LayerView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QImage;

namespace quill {

class VectorView;

// Raised when objects were added or removed.
using VectorChangeHandler = std::function<void(VectorView& sender)>;

// A layer view that also holds vector objects. Objects live only until they are burnt into the
// current layer's picture with copyObjectsToBack and removed again; the view never shows them on
// their own.
//
// Index -1 addresses the template, the settings of the next object to add; setters given -1 do
// not repaint, given an object's index they do. Any other index throws std::out_of_range.
class VectorView : public LayerView {
  public:
    static constexpr std::int32_t templateIndex = -1;

    explicit VectorView(Color background = defaultBackground);
    ~VectorView() override;

    // The font new text objects get when they have none.
    static FontDescription viewFont();

    std::int32_t getObjectsCount() const { return std::int32_t(objects_.size()); }
    const VectorObject& getObject(std::int32_t index) const;

    // Gives a text object (and line labels and extended objects) the view's font and an empty
    // text when it has none.
    void setObjKind(std::int32_t index, ObjectKind kind);
    // Move the rectangle so that its left (top) edge is at the value, keeping its size.
    void setObjLeft(std::int32_t index, std::int32_t x);
    void setObjTop(std::int32_t index, std::int32_t y);
    // right = left + w - 1; bottom = top + h - 1.
    void setObjWidth(std::int32_t index, std::int32_t w);
    void setObjHeight(std::int32_t index, std::int32_t h);
    void setObjTextAutoSize(std::int32_t index, bool value);
    // Stores the text without its carriage returns.
    void setObjText(std::int32_t index, const QString& text);
    void setObjTransparency(std::int32_t index, std::int32_t value);
    void setObjPenColor(std::int32_t index, Color value);
    void setObjBrushColor(std::int32_t index, Color value);
    void setObjBrushStyle(std::int32_t index, BrushStyle value);
    void setObjPenStyle(std::int32_t index, PenStyle value);
    // Stores the font's description and makes its colour the pen colour.
    void setObjFont(std::int32_t index, const ColoredFont& font);
    // The object's shadow settings, for the caller to set directly.
    ShadowSettings& getObjSoftShadow(std::int32_t index);

    // The graphic render option: objects are drawn through the work buffer with their
    // transparency and soft shadow instead of straight into the picture.
    bool getObjGraphicRender() const { return graphicRender_; }
    void setObjGraphicRender(bool value);
    // Outline widths grow with the drawing scale.
    bool getZoomObjectsWidth() const { return zoomObjectsWidth_; }
    void setZoomObjectsWidth(bool value) { zoomObjectsWidth_ = value; }

    // Appends a copy of the template, repaints, returns the new object's index.
    std::int32_t addNewObject();
    // Draws every object into the current layer's picture: with antialias at twice the size and
    // reduced with the triangle filter (always through the work buffer). The picture's alpha plane
    // is neither read nor changed. Repaints and raises the picture-changed notification.
    void copyObjectsToBack(bool antialias);
    // Draws every object into the current layer's picture and alpha plane as they would show on a
    // layer of their own: where they put ink or shadow the picture takes their colour and the alpha
    // their coverage, laid over what picture and alpha held (composeCoverage). Always through the
    // work buffer, also without shadow and antialias, since only its alpha pass gives the coverage.
    // The picture must be Rgb24. Repaints and raises the picture-changed notification.
    void copyObjectsToBackWithAlpha(bool antialias);
    // Removes every object (the template stays), raises onVectorChange and repaints.
    void removeAllObjects();

    // The work buffer of the graphic path; null until first used.
    const Bitmap* getObjectWorkBitmap() const { return workBitmap_.get(); }

    VectorChangeHandler onVectorChange;

  private:
    VectorObject& object(std::int32_t index);
    // Runs a change of one object and repaints when it is not the template.
    template <class Change> void changeObject(std::int32_t index, Change&& change);

    void drawObjects(QImage& target, int scale);
    void drawObjectsPlain(QImage& target);
    void drawObjectsThroughWorkBuffer(QImage& target, int scale);
    void drawObjectThroughWorkBuffer(QImage& target, VectorObject& object, int scale);
    // Draws the object with its shadow into the work buffer; the region of it to put on the target,
    // aligned to the scale, or nothing when the object is not drawn.
    std::optional<PixelRegion> inkWorkBuffer(VectorObject& object, int scale);
    void prepareWorkBitmap(int width, int height);

    std::vector<VectorObject> objects_;
    VectorObject template_;
    bool graphicRender_ = false;
    bool zoomObjectsWidth_ = true;
    std::unique_ptr<Bitmap> workBitmap_;
};

} // namespace quill
