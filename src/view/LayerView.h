#pragma once

#include "layers/Layer.h"
#include "layers/PixelTypes.h"
#include "view/CoordLookup.h"
#include "view/Interaction.h"
#include "view/LayerGrips.h"
#include "view/MouseInput.h"
#include "view/ViewCursor.h"
#include "view/ViewMath.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QImage;
class QIODevice;
class QString;

namespace quill {

class LayerView;
class TargetRows;
enum class LayersFileStatus : std::uint8_t;

// Raised for the mouse interaction on a layer: (sender, layer index, event).
using LayerNotifyHandler = std::function<void(LayerView& sender, int layer, LayerEvent event)>;
// Raised when the scroll position (change 0) or the zoom (change 1) changed.
using ViewChangeHandler = std::function<void(LayerView& sender, int change)>;
// Raised when the working buffer was replaced or reshaped behind the attached components' back.
using BitmapChangeHandler = std::function<void(LayerView& sender)>;
// Replaces the default background fill when it sets handled; rect is the whole target.
using DrawBackgroundHandler =
    std::function<void(LayerView& sender, Bitmap& target, const IntRect& rect, bool& handled)>;
// Replaces the default frame of a layer.
using DrawLayerBoxHandler = std::function<void(LayerView& sender, Bitmap& target, int layer)>;
// Replaces the default grips; called for each grip index 0..7 with its rectangle.
using DrawLayerGripHandler =
    std::function<void(LayerView& sender, Bitmap& target, int layer, int grip, const IntRect& rect)>;
// Called after the back buffer was recomposed, and at the end of each window paint.
using ViewNotifyHandler = std::function<void(LayerView& sender)>;

// The view engine: the layer stack with its current layer, the zoom and scroll geometry and the
// mapping between client coordinates (pixels of the view's client area) and picture coordinates
// (the pixel grid of layer 0). It holds no window: a widget forwards its size, paint and mouse
// events here and turns the repaint hooks below into window repaints.
class LayerView {
  public:
    // Stand-in for the button-face colour until the widget sets the palette's colour.
    static constexpr Color defaultBackground = 0xF0F0F0;
    // Client size of a view that has no window yet.
    static constexpr std::int32_t defaultClientSize = 50;

    // One layer adopting a 24-bit platform bitmap of the client size, frameless and locked.
    explicit LayerView(Color background = defaultBackground);
    virtual ~LayerView();

    LayerView(const LayerView&) = delete;
    LayerView& operator=(const LayerView&) = delete;

    // --- Layer list (index 0 is the bottom of the stack) --------------------------------------
    std::int32_t getLayersCount() const { return std::int32_t(layers_.size()); }
    // Throws std::out_of_range "List index out of bounds (<index>)" outside the list.
    Layer& getLayer(std::int32_t index);
    const Layer& getLayer(std::int32_t index) const;
    Layer& getCurrentLayer() { return getLayer(layersCurrent_); }
    const Layer& getCurrentLayer() const { return getLayer(layersCurrent_); }
    std::int32_t getLayersCurrent() const { return layersCurrent_; }
    // Makes the layer current, walking down to the nearest selectable layer (layer 0 always
    // qualifies). Out-of-range indexes and the current index are ignored (no refresh).
    void setLayersCurrent(std::int32_t index);
    // The index of a layer of this view, or -1.
    std::int32_t indexOfLayer(const Layer* layer) const;

    // Appends a layer shaped like the working buffer, makes it current, clears it; returns its index.
    std::int32_t layersAdd();
    // Inserts a layer shaped like the working buffer at the index (below a mask's owner when the
    // index names a mask) and makes it current. Throws the list's index error outside the list.
    void layersInsert(std::int32_t index);
    // Removes a layer together with its mask; ignored for the last layer or a bad index.
    void layersRemove(std::int32_t index);
    // Removes every layer but layer 0, resets layer 0's settings (when there were others) and clears it.
    void layersClear();
    // Moves a layer (and its mask) so that it lands at `to`; ignored for bad indexes.
    void layersMove(std::int32_t from, std::int32_t to);

    // Refreshes the picture size; with layersSync, brings every layer to the largest size.
    void doLayersSync();
    bool getLayersSync() const { return layersSync_; }
    void setLayersSync(bool value);
    bool getLayersDrawBox() const { return layersDrawBox_; }
    void setLayersDrawBox(bool value);
    // Size of the composed picture (layer 0's buffer, or the largest layer with layersSync).
    std::int32_t getLayersWidth() const { return layersWidth_; }
    std::int32_t getLayersHeight() const { return layersHeight_; }

    // Calls onLayerNotify(*this, layer, event) when assigned.
    void doLayerNotify(std::int32_t layer, LayerEvent event);
    LayerNotifyHandler onLayerNotify;

    // --- Working buffer: always the current layer's buffer -------------------------------------
    Bitmap& getWorkBitmap() { return getCurrentLayer().getBitmap(); }
    const Bitmap& getWorkBitmap() const { return getCurrentLayer().getBitmap(); }
    // The working buffer's platform bitmap while it lives in one, else null.
    QImage* getPlatformBitmapHandle();
    // Fills the working buffer with the background, drops its alpha plane, refreshes.
    void clear();
    // Makes the working buffer 1 x 1, then clear().
    void blank();
    // True when the working buffer is narrower than 2 and lower than 2 pixels.
    bool getIsEmpty() const;
    Bitmap& getAlphaChannel() { return getWorkBitmap().getAlphaChannel(); }
    bool getHasAlphaChannel() const { return getWorkBitmap().getHasAlphaChannel(); }
    // Drops the working buffer's alpha plane, with merge first blending it over the background.
    void removeAlphaChannel(bool merge);
    bool getEnableAlphaChannel() const { return enableAlphaChannel_; }
    void setEnableAlphaChannel(bool value);
    bool getUsePlatformBitmaps() const { return usePlatformBitmaps_; }
    // Moves the working buffer into a platform bitmap (true) or into its own rows (false).
    void setUsePlatformBitmaps(bool value);
    Color getBackground() const { return background_; }
    void setBackground(Color value);

    // Tells attached components that the working buffer changed; calls onBitmapChanged.
    virtual void notifyBitmapChanged();
    BitmapChangeHandler onBitmapChanged;

    // --- Refresh ------------------------------------------------------------------------------
    // Synchronises the list, keeps the scroll position in range, recomputes the limits, marks the
    // back buffer stale and requests a repaint. Does nothing while the update lock is held.
    virtual void update();
    void lockUpdate() { ++updateLockCount_; }
    // Decrements (not below 0) without refreshing.
    void unLockUpdate();
    std::int32_t getUpdateLockCount() const { return updateLockCount_; }
    // Window painting does nothing while the paint lock is held.
    void lockPaint() { ++paintLockCount_; }
    // Decrements (not below 0) and calls update() when the count reaches 0.
    void unLockPaint();
    // Decrements (not below 0) without updating.
    void nPUnLockPaint();
    std::int32_t getPaintLockCount() const { return paintLockCount_; }
    bool getBackBufferStale() const { return backBufferStale_; }
    bool getRepaintAll() const { return repaintAll_; }

    // --- Client area, set by the widget --------------------------------------------------------
    // Client size (without scroll bars) and the control's outer size (with them; the client size
    // when omitted). A change calls update().
    void setClientSize(std::int32_t width, std::int32_t height)
    {
        setClientSize(width, height, width, height);
    }
    void setClientSize(std::int32_t width, std::int32_t height, std::int32_t outerWidth,
                       std::int32_t outerHeight);
    std::int32_t getClientWidth() const { return clientWidth_; }
    std::int32_t getClientHeight() const { return clientHeight_; }
    std::int32_t getOuterWidth() const { return outerWidth_; }
    std::int32_t getOuterHeight() const { return outerHeight_; }
    bool getScrollBarsEnabled() const { return scrollBarsEnabled_; }
    void setScrollBarsEnabled(bool value) { scrollBarsEnabled_ = value; }

    // --- Zoom (percent) -----------------------------------------------------------------------
    double getZoomX() const { return zoomX_; }
    double getZoomY() const { return zoomY_; }
    double getZoomFactorX() const { return zoomFactorX_; }
    double getZoomFactorY() const { return zoomFactorY_; }
    double getInvZoomFactorX() const { return invZoomFactorX_; }
    double getInvZoomFactorY() const { return invZoomFactorY_; }
    // Zoom keeping the picture point at the client centre in place, then repaint at once and
    // raise onViewChange(1). Values <= 0 (or not finite) and the current zoom are ignored.
    void setZoom(double value);
    void setZoomX(double value);
    void setZoomY(double value);
    // The state change of setZoom without any refresh.
    void setZoomNoUpdate(double value);
    void setZoomXNoUpdate(double value);
    void setZoomYNoUpdate(double value);

    // --- Scroll position (zoomed-picture pixels at the picture area's left/top edge) ----------
    std::int32_t getViewX() const { return viewX_; }
    std::int32_t getViewY() const { return viewY_; }
    // Clamps to [0, getMaxViewXY()]; on a change repaints at once and raises onViewChange(0).
    void setViewXY(std::int32_t x, std::int32_t y);
    void setViewX(std::int32_t x) { setViewXY(x, viewY_); }
    void setViewY(std::int32_t y) { setViewXY(viewX_, y); }
    IntPoint getMaxViewXY() const;
    bool getCenter() const { return center_; }
    void setCenter(bool value);
    ViewChangeHandler onViewChange;

    // --- Geometry -----------------------------------------------------------------------------
    // Extent, visible size and the picture area's offset in the client area.
    void updateLimits();
    // The source rectangle and destination size for the current scroll position.
    void calcPaintCoords();
    // The same for any scroll position, without storing.
    PaintCoords calcPaintCoordsEx(std::int32_t viewX, std::int32_t viewY) const;
    // Rebuilds the lookup tables when zoom, destination size or picture size changed; always
    // re-points their windows at the current scroll position.
    void createCoordConvLUT();
    // doLayersSync, calcPaintCoords and createCoordConvLUT: the geometry a composition draws with.
    void preparePaintGeometry();
    // Snaps a scroll position to the first zoomed pixel of the picture column (row) shown there.
    std::int32_t quantizeViewX(std::int32_t v) const;
    std::int32_t quantizeViewY(std::int32_t v) const;

    std::int32_t getExtentWidth() const { return extentWidth_; }
    std::int32_t getExtentHeight() const { return extentHeight_; }
    std::int32_t getVisibleWidth() const { return visibleWidth_; }
    std::int32_t getVisibleHeight() const { return visibleHeight_; }
    std::int32_t getImageOffsetX() const { return imageOffsetX_; }
    std::int32_t getImageOffsetY() const { return imageOffsetY_; }
    const PaintCoords& getPaintCoords() const { return paintCoords_; }
    // The tables; their windows are the column and row tables of layer 0's drawing.
    const AxisLookup& getLookupX() const { return lookupX_; }
    const AxisLookup& getLookupY() const { return lookupY_; }
    const LookupKey& getLookupKey() const { return lookupKey_; }

    // --- Conversions between client and picture coordinates -------------------------------------
    std::int32_t xScr2Bmp(std::int32_t x) const;
    std::int32_t yScr2Bmp(std::int32_t y) const;
    std::int32_t xBmp2Scr(std::int32_t x) const;
    std::int32_t yBmp2Scr(std::int32_t y) const;
    // Between client coordinates and a layer's own buffer coordinates (origin and display size).
    std::int32_t convXScr2Bmp(const Layer& layer, std::int32_t x) const;
    std::int32_t convYScr2Bmp(const Layer& layer, std::int32_t y) const;
    std::int32_t convXBmp2Scr(const Layer& layer, std::int32_t x) const;
    std::int32_t convYBmp2Scr(const Layer& layer, std::int32_t y) const;

    // --- Filters ------------------------------------------------------------------------------
    Resampling getZoomFilter() const { return zoomFilter_; }
    void setZoomFilter(Resampling filter);
    // The filter a layer is drawn with: its own or the view's when it is drawn at another size
    // (own display size or zoom other than 100 %), else Resampling::None.
    Resampling layerFilter(const Layer& layer) const;

    // === Painting, frames and grips ==============================================================
    // Composes the stack bottom-up into target (a PixelFormat::Rgb24 buffer). rowTable holds the
    // start of every target row (empty: the rows are looked up). updateRect (client pixels, right
    // and bottom excluded; null for all) limits the drawing. withBackground fills the background
    // first; withFrames draws frames, grips and the outer shading after their layers.
    virtual void paintToEx(Bitmap& target, std::span<std::uint8_t* const> rowTable,
                           const IntRect* updateRect, bool withBackground, bool withFrames);
    // Window paint: recomposes the back buffer when it is stale or the client size changed.
    // Does nothing while the paint lock is held or the client area is empty.
    void paint();
    // The same for a rectangle of the client area (right and bottom excluded).
    void paintRect(const IntRect& rect);
    // The back buffer: 24-bit, client-sized once painted, Format_BGR888.
    const QImage* getBackBufferImage() const;
    const Bitmap& getBackBuffer() const { return *backBuffer_; }

    // The active mouse interaction items: bit n for Interaction value n.
    InteractionSet getMouseInteract() const { return mouseInteract_; }
    void setMouseInteract(InteractionSet value);
    bool holdsMouseInteract(Interaction item) const { return holdsInteraction(mouseInteract_, item); }

    // Frames, grips and shading drawn on a 24-bit target from the layer's screenBox.
    void drawLayerBox(Bitmap& target, std::int32_t layer);
    void drawLayerGrips(Bitmap& target, std::int32_t layer);
    void drawLayerOuter(Bitmap& target, std::int32_t layer);
    std::array<IntRect, 8> calcLayerGripCoords(std::int32_t layer) const;
    // The current layer's grip under a client point, Grip::None when none (locked is not looked at).
    Grip findLayerGrip(std::int32_t x, std::int32_t y) const;

    DrawBackgroundHandler onDrawBackground;
    DrawLayerBoxHandler onDrawLayerBox;
    DrawLayerGripHandler onDrawLayerGrip;
    ViewNotifyHandler onDrawBackBuffer;
    ViewNotifyHandler onPaint;
    // === End of painting, frames and grips =======================================================

    // === Layer merging (LayerMerge.cpp) ============================================================
    // Merges layer min(i, j) (lower) and layer max(i, j) (upper, under the layer above it when
    // that is a mask) into destination with the view's zoomFilter and background, cropped to the
    // two layers' union unless the lower one is layer 0. A bad index throws the list's index error.
    void layersMergeTo(std::int32_t i, std::int32_t j, Bitmap& destination);
    // Replaces the lower of layers i and j by a new layer holding their merge and makes it current;
    // with removeUpper the upper layer (with its mask) leaves the list too. Ignored unless i and j
    // are two different layers of the list. A failing merge leaves the list as it was.
    void layersMerge(std::int32_t i, std::int32_t j, bool removeUpper);
    // Paints the whole stack at 100 % into destination, made 24-bit and resized (anchored top-left,
    // new area the background) to span from picture (0, 0) to the right and bottom edges of layer 0
    // and of every layer that is not cropped. The view's geometry is as before afterwards. A
    // picture beyond the picture limits is refused (PictureLimitError) before anything changes.
    void layersDrawTo(Bitmap& destination);
    // Replaces all layers by the flattened picture of layersDrawTo.
    void layersMergeAll();
    // === End of layer merging ======================================================================

    // === Mouse interaction and cursors (LayerMouse.cpp, LayerResize.cpp, ViewCursor.cpp) =========
    // The mouse handlers for moving and resizing layers; positions are client coordinates.
    void mouseDown(const MouseInput& input);
    void mouseMove(const MouseInput& input);
    void mouseUp(const MouseInput& input);
    // One resize step of the current layer by its grabbed grip, the pointer at (x, y).
    void mouseResizeLayer(std::int32_t x, std::int32_t y, bool keepAspect);
    // Scrolls while the pointer is outside the picture area, one overshoot after another, until
    // it is back inside or the scroll position stops changing.
    void mouseMoveScroll();
    // Shifts the remembered pointer positions after the view scrolled by (dx, dy).
    void subMouseMoveScroll(std::int32_t dx, std::int32_t dy);
    // The topmost visible, selectable layer whose last painted screenBox holds the client point
    // (edges included) and whose alpha there is not 0; -1 when none.
    std::int32_t findLayerAt(std::int32_t x, std::int32_t y) const;

    std::int32_t getMovingLayer() const { return movingLayer_; }
    Grip getGrabbedGrip() const { return grabbedGrip_; }
    const IntRect& getResizeStartBox() const { return resizeStartBox_; }
    IntPoint getLastMouse() const { return {lastMouseX_, lastMouseY_}; }
    // Acts as a permanently held Alt key for the mouse tools.
    bool getAltKeyAlwaysHeld() const { return altKeyAlwaysHeld_; }
    void setAltKeyAlwaysHeld(bool value) { altKeyAlwaysHeld_ = value; }
    SelectionOptions getSelectionOptions() const { return selectionOptions_; }
    void setSelectionOptions(SelectionOptions value) { selectionOptions_ = value; }

    // The base cursor is the control's own; a temporary cursor replaces it until restoreCursor.
    ViewCursor getBaseCursor() const { return baseCursor_; }
    void setBaseCursor(ViewCursor cursor);
    ViewCursor getShownCursor() const { return shownCursor_; }
    void setTempCursor(ViewCursor cursor);
    void restoreCursor();
    // === End of mouse interaction and cursors =====================================================

    // === Layers file (LayerFileOps.cpp) ============================================================
    // Writes the whole stack at the device's position: codec -1 stores raw blocks, 8 PNG blocks
    // (1 is stored as 8). The file variant replaces the file only once everything was written.
    // Failures throw LayersFileError naming the file.
    void layersSaveToStream(QIODevice& device, std::int32_t codec) const;
    void layersSaveToFile(const QString& fileName, std::int32_t codec) const;
    // Replace the stack by the layers read from the device's position (or the file) and make the
    // top layer current. False when the data is not a layers file (nothing changes, no refresh) or
    // its version is 0 or less (nothing changes, the view refreshes). A damaged file throws
    // LayersFileError naming the file and leaves the stack as it was.
    bool layersLoadFromStream(QIODevice& device);
    bool layersLoadFromFile(const QString& fileName);
    // Whether the next 25 bytes hold the magic and a version above 0; the position stays.
    static bool isLayersFile(QIODevice& device);
    // Puts layers read elsewhere (another layered format) in place of the whole stack and makes
    // the top one current, as a layers file load does. An empty list is refused (invalid_argument).
    void layersReplaceAll(std::vector<std::unique_ptr<Layer>> layers);

  private:
    // Makes a freshly read stack the view's own: owners, top layer current, picture size, refresh.
    bool finishLayersLoad(LayersFileStatus status);
    // === End of layers file ========================================================================

  protected:
    // --- Hooks for the widget (all do nothing here) ---------------------------------------------
    // Invalidate the window; the paint follows later.
    virtual void requestRepaint() {}
    // Paint the window now.
    virtual void paintNow() {}
    // Size and position the scroll bars for the current geometry; true when that changed the
    // client size.
    virtual bool layoutScrollBars() { return false; }
    // Move the scroll bars to the scroll position.
    virtual void moveScrollBars() {}

    void raiseViewChange(int change);

    bool hasMaskAbove(std::int32_t index) const;

    // Layer list
    std::vector<std::unique_ptr<Layer>> layers_;
    std::int32_t layersCurrent_ = 0; // -1 only inside the list operations
    std::int32_t layersWidth_ = 0;
    std::int32_t layersHeight_ = 0;
    bool layersSync_ = false;
    bool layersDrawBox_ = false;
    bool enableAlphaChannel_ = false;
    bool usePlatformBitmaps_ = true;
    Color background_ = defaultBackground;

    // Client area
    std::int32_t clientWidth_ = defaultClientSize;
    std::int32_t clientHeight_ = defaultClientSize;
    std::int32_t outerWidth_ = defaultClientSize;
    std::int32_t outerHeight_ = defaultClientSize;
    bool scrollBarsEnabled_ = true;

    // Zoom and scroll
    double zoomX_ = 100.0;
    double zoomY_ = 100.0;
    double zoomFactorX_ = 1.0;
    double zoomFactorY_ = 1.0;
    double invZoomFactorX_ = 1.0;
    double invZoomFactorY_ = 1.0;
    std::int32_t viewX_ = 0;
    std::int32_t viewY_ = 0;
    bool center_ = true;

    // Limits and paint coordinates
    std::int32_t extentWidth_ = 0;
    std::int32_t extentHeight_ = 0;
    std::int32_t visibleWidth_ = 0;
    std::int32_t visibleHeight_ = 0;
    std::int32_t imageOffsetX_ = 0;
    std::int32_t imageOffsetY_ = 0;
    PaintCoords paintCoords_;
    Resampling zoomFilter_ = Resampling::None;

    // Lookup tables and the key they were built for
    AxisLookup lookupX_;
    AxisLookup lookupY_;
    LookupKey lookupKey_;

    // Refresh state
    std::int32_t updateLockCount_ = 0;
    std::int32_t paintLockCount_ = 0;
    bool backBufferStale_ = true;
    bool repaintAll_ = true;
    bool rerunningUpdate_ = false;
    IntPoint lastWorkSize_;

    // === Painting state ============================================================================
    // A 24-bit platform bitmap, 10 x 10 until the first paint.
    std::unique_ptr<Bitmap> backBuffer_ = makeBackBuffer(10, 10);
    // Start of every back-buffer row, rebuilt when the back buffer is reallocated.
    std::vector<std::uint8_t*> backBufferRows_;
    InteractionSet mouseInteract_ = 0;
    // The grip being dragged, set by the mouse handling; magnifiers keep their buffer size
    // while it is not Grip::None.
    Grip grabbedGrip_ = Grip::None;
    static std::unique_ptr<Bitmap> makeBackBuffer(std::int32_t width, std::int32_t height);

    // Composition steps (ViewCompose.cpp, ViewBackground.cpp, MagnifyPaint.cpp, LayerFrames.cpp).
    struct PaintPass;
    bool isPaintable(const Layer& layer) const;
    bool isMagnifier(std::int32_t index) const;
    bool atNaturalPlace(std::int32_t index) const;
    void paintLayer(PaintPass& pass, std::int32_t index);
    void paintBackground(PaintPass& pass, const Layer* first, bool skippable);
    bool backgroundCovered(const PaintPass& pass, const Layer& first) const;
    void drawAtViewRect(PaintPass& pass, Layer& layer, Resampling filter);
    void drawPlaced(PaintPass& pass, Layer& layer, Resampling filter);
    void renderLayer(PaintPass& pass, Layer& layer, bool viewTables, Resampling filter);
    void drawLayerMarks(Bitmap& target, std::int32_t index);
    void refreshMagnifier(const TargetRows& target, Layer& layer, Resampling filter);
    // The client rectangle a magnifier enlarges (right and bottom excluded).
    IntRect magnifierSourceRect(const Layer& layer) const;
    // === End of painting state =====================================================================

    // === Mouse interaction state ===================================================================
    // Show the cursor on screen (the widget sets its toolkit cursor).
    virtual void showCursor(ViewCursor /*cursor*/) {}
    // The pointer's client position for auto-scrolling; the position of the mouse event being
    // handled unless a host knows better.
    virtual IntPoint pointerPosition() const { return eventPointer_; }

    std::int32_t movingLayer_ = -1;
    // The current layer's screenBox when its grip was pressed; shifted by auto-scrolling.
    IntRect resizeStartBox_;
    // Pointer at the previous mouse event (client, not clamped); shifted by auto-scrolling.
    std::int32_t lastMouseX_ = 0;
    std::int32_t lastMouseY_ = 0;
    IntPoint eventPointer_;
    bool altKeyAlwaysHeld_ = false;
    SelectionOptions selectionOptions_ = defaultSelectionOptions;
    ViewCursor baseCursor_ = ViewCursor::Cross;
    ViewCursor shownCursor_ = ViewCursor::Cross;

  private:
    bool layerItemsActive() const;
    void showViewCursor(ViewCursor cursor);
    void pickLayerOrGrip(std::int32_t x, std::int32_t y);
    void dragLayer(const MouseInput& input);
    void dragGrip(const MouseInput& input);
    void hoverCursor(std::int32_t x, std::int32_t y);
    void applyResize(Layer& layer, Grip grip, std::int32_t bx, std::int32_t by);
    // === End of mouse interaction state ============================================================

  private:
    enum class ZoomAxes : std::uint8_t { X, Y, Both };
    void applyZoom(double value, ZoomAxes axes);
    void zoomNoUpdate(double value, ZoomAxes axes);
    void fitAlphaPlaneToWorkBitmap();
    void clampViewToLimits();
    void syncLayerSizes();
    std::unique_ptr<Layer> makeLayerLikeWorkBitmap();
    void reselectAfterRemoval(std::int32_t index, std::int32_t removed, std::int32_t oldCurrent);
    void moveEntry(std::int32_t from, std::int32_t to);
    void placeMaskAboveOwner(const Layer* mask, const Layer* owner);
    void keepForeignPairTogether(const Layer* moved, bool withOwnMask, std::int32_t from);
    bool lookupMatchesX() const;
    bool lookupMatchesY() const;
};

} // namespace quill
