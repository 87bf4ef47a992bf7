#pragma once

#include "layers/LayerStack.h"
#include "view/LayerDragController.h"
#include "view/LayerPlacements.h"
#include "view/StackPainter.h"
#include "view/ViewGeometry.h"
#include "view/ViewHost.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class QImage;

namespace quill {

// The view engine as the window and the program see it: a facade over four parts that it owns
// and wires together.
//   LayerStack           the layers, the current layer and the list operations (stack())
//   ViewGeometry         zoom, scroll position, client size and the conversions (geometry())
//   StackPainter         composes the stack through the geometry into the back buffer
//   LayerDragController  moving and resizing layers with the mouse (dragController())
// The view holds no window: a widget forwards its size, paint and mouse events here and serves
// the view's ViewHost, the one way the view reaches out (repaints, scroll bars, cursors and
// notifications).
class LayerView : private DragSurface, private PaintDecorations {
  public:
    // Stand-in for the button-face colour until the widget sets the palette's colour.
    static constexpr Color defaultBackground = 0xF0F0F0;
    // Client size of a view that has no window yet.
    static constexpr std::int32_t defaultClientSize = ViewGeometry::defaultClientSize;

    // One layer adopting a 24-bit platform bitmap of the client size, frameless and locked.
    explicit LayerView(Color background = defaultBackground);
    virtual ~LayerView();
    LayerView(const LayerView&) = delete;
    LayerView& operator=(const LayerView&) = delete;

    // The host must outlive the view; null leaves the view on its own.
    void setHost(ViewHost* host) { host_ = host; }

    // --- The parts ----------------------------------------------------------------------------
    LayerStack& stack() { return stack_; }
    const LayerStack& stack() const { return stack_; }
    const ViewGeometry& geometry() const { return geometry_; }
    const LayerDragController& dragController() const { return drag_; }
    // Where each layer landed at the last paint of the view (not by paintNatural).
    LayerPlacements& placements() { return placements_; }
    const LayerPlacements& placements() const { return placements_; }

    // --- Layer list (LayerStack; index 0 is the bottom) ----------------------------------------
    std::int32_t getLayersCount() const { return stack_.count(); }
    // Throws std::out_of_range "List index out of bounds (<index>)" outside the list.
    Layer& getLayer(std::int32_t index) { return stack_.at(index); }
    const Layer& getLayer(std::int32_t index) const { return stack_.at(index); }
    Layer& getCurrentLayer() { return stack_.currentLayer(); }
    const Layer& getCurrentLayer() const { return stack_.currentLayer(); }
    std::int32_t getLayersCurrent() const { return stack_.current(); }
    std::int32_t indexOfLayer(const Layer* layer) const { return stack_.indexOf(layer); }
    // The list operations of LayerStack with the view's refresh. New layers take the working
    // buffer's shape; add clears the new layer to the background, insert to black.
    void setLayersCurrent(std::int32_t index);
    std::int32_t layersAdd();
    void layersInsert(std::int32_t index);
    void layersRemove(std::int32_t index);
    // Removes every layer but layer 0, resets layer 0's settings (when there were others) and clears it.
    void layersClear();
    void layersMove(std::int32_t from, std::int32_t to);
    // Settings or pixels of a layer were changed in place: tells the stack and refreshes.
    void layerChanged(std::int32_t index, StackChange::Kind kind);

    // Refreshes the picture size; with layersSync, brings every layer to the largest size.
    void doLayersSync();
    bool getLayersSync() const { return layersSync_; }
    void setLayersSync(bool value);
    bool getLayersDrawBox() const { return layersDrawBox_; }
    void setLayersDrawBox(bool value);
    // Size of the composed picture (layer 0's buffer, or the largest layer with layersSync).
    std::int32_t getLayersWidth() const { return geometry_.getPictureWidth(); }
    std::int32_t getLayersHeight() const { return geometry_.getPictureHeight(); }
    void doLayerNotify(std::int32_t layer, LayerEvent event) { host().viewLayerNotify(layer, event); }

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
    // Tells the host that the working buffer was replaced or reshaped.
    void notifyBitmapChanged() { host().viewBitmapChanged(); }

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

    // --- Geometry (ViewGeometry) --------------------------------------------------------------
    // Client size (without scroll bars) and the control's outer size (with them); a change updates.
    void setClientSize(std::int32_t width, std::int32_t height)
    {
        setClientSize(width, height, width, height);
    }
    void setClientSize(std::int32_t width, std::int32_t height, std::int32_t outerWidth,
                       std::int32_t outerHeight);
    std::int32_t getClientWidth() const { return geometry_.getClientWidth(); }
    std::int32_t getClientHeight() const { return geometry_.getClientHeight(); }
    std::int32_t getOuterWidth() const { return geometry_.getOuterWidth(); }
    std::int32_t getOuterHeight() const { return geometry_.getOuterHeight(); }
    bool getScrollBarsEnabled() const { return geometry_.getScrollBarsEnabled(); }
    void setScrollBarsEnabled(bool value) { geometry_.setScrollBarsEnabled(value); }
    double getZoomX() const { return geometry_.getZoomX(); }
    double getZoomY() const { return geometry_.getZoomY(); }
    double getZoomFactorX() const { return geometry_.getZoomFactorX(); }
    double getZoomFactorY() const { return geometry_.getZoomFactorY(); }
    double getInvZoomFactorX() const { return geometry_.getInvZoomFactorX(); }
    double getInvZoomFactorY() const { return geometry_.getInvZoomFactorY(); }
    // Zoom (percent) keeping the picture point at the client centre in place, then repaint at once
    // and tell the host. Values <= 0 (or not finite) and the current zoom are ignored.
    void setZoom(double value) { applyZoom(value, ViewGeometry::ZoomAxes::Both); }
    void setZoomX(double value) { applyZoom(value, ViewGeometry::ZoomAxes::X); }
    void setZoomY(double value) { applyZoom(value, ViewGeometry::ZoomAxes::Y); }
    // The state change of setZoom without any refresh.
    void setZoomNoUpdate(double value) { geometry_.zoom(value, ViewGeometry::ZoomAxes::Both); }
    void setZoomXNoUpdate(double value) { geometry_.zoom(value, ViewGeometry::ZoomAxes::X); }
    void setZoomYNoUpdate(double value) { geometry_.zoom(value, ViewGeometry::ZoomAxes::Y); }
    // Scroll position: zoomed-picture pixels at the picture area's left/top edge. Clamped to
    // [0, getMaxViewXY()]; on a change repaints at once and tells the host.
    std::int32_t getViewX() const { return geometry_.getViewX(); }
    std::int32_t getViewY() const { return geometry_.getViewY(); }
    void setViewXY(std::int32_t x, std::int32_t y);
    void setViewX(std::int32_t x) { setViewXY(x, getViewY()); }
    void setViewY(std::int32_t y) { setViewXY(getViewX(), y); }
    IntPoint getMaxViewXY() const { return geometry_.getMaxViewXY(); }
    bool getCenter() const { return geometry_.getCenter(); }
    void setCenter(bool value);

    void updateLimits() { geometry_.updateLimits(); }
    void calcPaintCoords() { geometry_.calcPaintCoords(); }
    PaintCoords calcPaintCoordsEx(std::int32_t x, std::int32_t y) const
    {
        return geometry_.calcPaintCoordsEx(x, y);
    }
    void createCoordConvLUT();
    // doLayersSync, calcPaintCoords and createCoordConvLUT: the geometry a composition draws with.
    void preparePaintGeometry();
    std::int32_t quantizeViewX(std::int32_t v) const { return geometry_.quantizeViewX(v); }
    std::int32_t quantizeViewY(std::int32_t v) const { return geometry_.quantizeViewY(v); }
    std::int32_t getExtentWidth() const { return geometry_.getExtentWidth(); }
    std::int32_t getExtentHeight() const { return geometry_.getExtentHeight(); }
    std::int32_t getVisibleWidth() const { return geometry_.getVisibleWidth(); }
    std::int32_t getVisibleHeight() const { return geometry_.getVisibleHeight(); }
    std::int32_t getImageOffsetX() const { return geometry_.getImageOffsetX(); }
    std::int32_t getImageOffsetY() const { return geometry_.getImageOffsetY(); }
    const PaintCoords& getPaintCoords() const { return geometry_.getPaintCoords(); }
    const AxisLookup& getLookupX() const { return geometry_.getLookupX(); }
    const AxisLookup& getLookupY() const { return geometry_.getLookupY(); }
    const LookupKey& getLookupKey() const { return geometry_.getLookupKey(); }
    std::int32_t xScr2Bmp(std::int32_t x) const { return geometry_.xScr2Bmp(x); }
    std::int32_t yScr2Bmp(std::int32_t y) const { return geometry_.yScr2Bmp(y); }
    std::int32_t xBmp2Scr(std::int32_t x) const { return geometry_.xBmp2Scr(x); }
    std::int32_t yBmp2Scr(std::int32_t y) const { return geometry_.yBmp2Scr(y); }
    std::int32_t convXScr2Bmp(const Layer& l, std::int32_t x) const { return geometry_.convXScr2Bmp(l, x); }
    std::int32_t convYScr2Bmp(const Layer& l, std::int32_t y) const { return geometry_.convYScr2Bmp(l, y); }
    std::int32_t convXBmp2Scr(const Layer& l, std::int32_t x) const { return geometry_.convXBmp2Scr(l, x); }
    std::int32_t convYBmp2Scr(const Layer& l, std::int32_t y) const { return geometry_.convYBmp2Scr(l, y); }

    Resampling getZoomFilter() const { return zoomFilter_; }
    void setZoomFilter(Resampling filter);
    // The filter a layer is drawn with (StackPainter::layerFilter with the view's zoom filter).
    Resampling layerFilter(const Layer& layer) const;

    // --- Painting (StackPainter) --------------------------------------------------------------
    // Composes the stack bottom-up into target (a PixelFormat::Rgb24 buffer). rowTable holds the
    // start of every target row (empty: the rows are looked up). updateRect (client pixels, right
    // and bottom excluded; null for all) limits the drawing. withBackground fills the background
    // first; withFrames draws frames, grips and the outer shading after their layers.
    void paintToEx(Bitmap& target, std::span<std::uint8_t* const> rowTable, const IntRect* updateRect,
                   bool withBackground, bool withFrames);
    // Window paint: recomposes the back buffer when it is stale or the client size changed.
    // Does nothing while the paint lock is held or the client area is empty.
    void paint();
    // The same for a rectangle of the client area (right and bottom excluded).
    void paintRect(const IntRect& rect);
    // The back buffer: 24-bit, client-sized once painted, Format_BGR888.
    const QImage* getBackBufferImage() const;
    const Bitmap& getBackBuffer() const { return *backBuffer_; }
    // Frames, grips and shading drawn on a 24-bit target from the layer's last placement, unless
    // the host draws them.
    void drawLayerBox(Bitmap& target, std::int32_t layer);
    void drawLayerGrips(Bitmap& target, std::int32_t layer);
    void drawLayerOuter(Bitmap& target, std::int32_t layer);
    std::array<IntRect, 8> calcLayerGripCoords(std::int32_t layer) const;

    // --- Merging (LayerMerge.cpp) ---------------------------------------------------------------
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
    // and of every layer that is not cropped. The view's geometry is not touched.
    void layersDrawTo(Bitmap& destination);
    // Replaces all layers by the flattened picture of layersDrawTo.
    void layersMergeAll();

    // --- Mouse (LayerDragController) ------------------------------------------------------------
    void mouseDown(const MouseInput& input) { drag_.mouseDown(input); }
    void mouseMove(const MouseInput& input) { drag_.mouseMove(input); }
    void mouseUp(const MouseInput& input) { drag_.mouseUp(input); }
    void mouseResizeLayer(std::int32_t x, std::int32_t y, bool keepAspect)
    {
        drag_.mouseResizeLayer(x, y, keepAspect);
    }
    void mouseMoveScroll() { drag_.mouseMoveScroll(); }
    void subMouseMoveScroll(std::int32_t dx, std::int32_t dy) { drag_.subMouseMoveScroll(dx, dy); }
    std::int32_t findLayerAt(std::int32_t x, std::int32_t y) const { return drag_.findLayerAt(x, y); }
    Grip findLayerGrip(std::int32_t x, std::int32_t y) const { return drag_.findLayerGrip(x, y); }
    InteractionSet getMouseInteract() const { return drag_.getMouseInteract(); }
    // Frames and grips of the current layer depend on the items, so a change updates.
    void setMouseInteract(InteractionSet value);
    bool holdsMouseInteract(Interaction item) const { return drag_.holdsMouseInteract(item); }
    std::int32_t getMovingLayer() const { return drag_.getMovingLayer(); }
    Grip getGrabbedGrip() const { return drag_.getGrabbedGrip(); }
    const IntRect& getResizeStartBox() const { return drag_.getResizeStartBox(); }
    IntPoint getLastMouse() const { return drag_.getLastMouse(); }
    bool getAltKeyAlwaysHeld() const { return drag_.getAltKeyAlwaysHeld(); }
    void setAltKeyAlwaysHeld(bool value) { drag_.setAltKeyAlwaysHeld(value); }
    SelectionOptions getSelectionOptions() const { return drag_.getSelectionOptions(); }
    void setSelectionOptions(SelectionOptions value) { drag_.setSelectionOptions(value); }
    ViewCursor getBaseCursor() const { return drag_.getBaseCursor(); }
    void setBaseCursor(ViewCursor cursor) { drag_.setBaseCursor(cursor); }
    ViewCursor getShownCursor() const { return drag_.getShownCursor(); }
    void setTempCursor(ViewCursor cursor) { drag_.setTempCursor(cursor); }
    void restoreCursor() { drag_.restoreCursor(); }

    // --- Loaded stacks --------------------------------------------------------------------------
    // Puts layers read from a file in place of the whole stack, makes the top one current and
    // refreshes. An empty stack (a file of no layers) keeps layer 0 alone.
    void layersReplaceAll(LayerStack layers);

    // --- Stack notification ---------------------------------------------------------------------
    // The current layer's picture was changed or reshaped in place: the host learns of the new
    // working buffer, the stack raises a Picture change of the current layer, the view refreshes.
    void pictureChanged();

  private:
    // Passes every change of the stack on to the host (viewStackChanged).
    void followStack();

    ViewHost& host() const;
    void applyZoom(double value, ViewGeometry::ZoomAxes axes);
    void raiseViewChange(ViewChange change) { host().viewChanged(change); }
    // The current layer was chosen anew: the host learns of the new working buffer; refresh.
    void currentChanged();
    bool layoutScrollBars();
    void fitAlphaPlaneToWorkBitmap();
    bool workHasPixels() const;
    std::unique_ptr<Layer> makeLayerLikeWorkBitmap();
    PaintOptions paintOptions(const IntRect* updateRect, bool withBackground, bool withFrames);
    // The whole stack at 100 % with the picture at the target's origin, the given size visible.
    void paintNatural(Bitmap& destination, std::int32_t visibleWidth, std::int32_t visibleHeight);

    // DragSurface
    LayerStack& dragStack() override { return stack_; }
    const ViewGeometry& dragGeometry() const override { return geometry_; }
    const LayerPlacements& dragPlacements() const override { return placements_; }
    void dragSelect(std::int32_t index) override { setLayersCurrent(index); }
    void dragLayerChanged(std::int32_t index) override;
    void dragNotify(std::int32_t layer, LayerEvent event) override { doLayerNotify(layer, event); }
    IntPoint dragScrollBy(std::int32_t dx, std::int32_t dy) override;
    std::optional<IntPoint> dragPointer() const override { return host().viewPointerPosition(); }
    void dragShowCursor(ViewCursor cursor) override { host().viewShowCursor(cursor); }

    // PaintDecorations
    bool decorateBackground(Bitmap& target, const IntRect& whole) override;
    bool decorateLayerBox(Bitmap& target, std::int32_t layer) override;
    bool decorateLayerGrip(Bitmap& target, std::int32_t layer, int grip, const IntRect& rect) override;

    LayerStack stack_;
    ViewGeometry geometry_;
    LayerDragController drag_{*this};
    LayerPlacements placements_;
    ViewHost* host_ = nullptr;

    bool layersSync_ = false;
    bool layersDrawBox_ = false;
    bool enableAlphaChannel_ = false;
    bool usePlatformBitmaps_ = true;
    Color background_ = defaultBackground;
    Resampling zoomFilter_ = Resampling::None;

    std::int32_t updateLockCount_ = 0;
    std::int32_t paintLockCount_ = 0;
    bool backBufferStale_ = true;
    bool repaintAll_ = true;
    bool rerunningUpdate_ = false;
    IntPoint lastWorkSize_;

    // A 24-bit platform bitmap, 10 x 10 until the first paint.
    std::unique_ptr<Bitmap> backBuffer_;
    // Start of every back-buffer row, rebuilt when the back buffer is reallocated.
    std::vector<std::uint8_t*> backBufferRows_;
};

} // namespace quill
