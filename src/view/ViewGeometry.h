#pragma once

#include "layers/Layer.h"
#include "view/AxisLookup.h"
#include "view/ViewMath.h"

#include <cstdint>

namespace quill {

// Where the picture lies in a client area: zoom, scroll position, client size, the limits and
// paint coordinates derived from them, the lookup tables, and the conversions between client
// coordinates (pixels of the client area) and picture coordinates (the pixel grid of layer 0).
// A plain value: copying it gives an independent geometry, so a painter can read one while the
// view moves on, and painting at 100 % builds one of its own (natural).
// Client pixels are the device pixels of the screen the client area shows on, so that at 100 %
// one picture pixel covers one device pixel whatever the screen's scale; the device pixel ratio
// (device pixels per logical pixel of the desktop) only sizes what should keep its size on the
// screen, such as grips.
class ViewGeometry {
  public:
    static constexpr std::int32_t defaultClientSize = 50;

    enum class ZoomAxes : std::uint8_t { X, Y, Both };

    // 100 %, scrolled to the origin, the picture at the client origin and the whole picture of the
    // given size visible however small the client area: the geometry of a flattening.
    static ViewGeometry natural(std::int32_t pictureWidth, std::int32_t pictureHeight,
                                std::int32_t visibleWidth, std::int32_t visibleHeight);

    // --- Inputs -------------------------------------------------------------------------------
    // Client size (without scroll bars) and outer size (with them); false when nothing changed.
    bool setClientSize(std::int32_t width, std::int32_t height, std::int32_t outerWidth,
                       std::int32_t outerHeight);
    // The client size the scroll bars leave; false when it was that already.
    bool setClientArea(std::int32_t width, std::int32_t height);
    void setPictureSize(std::int32_t width, std::int32_t height);
    bool setCenter(bool value);
    void setScrollBarsEnabled(bool value) { scrollBarsEnabled_ = value; }
    // Device pixels per logical pixel; values that are not finite and above 0 are ignored. False
    // when nothing changed.
    bool setDevicePixelRatio(double value);
    // Zooms keeping the picture point at the client centre in place; false when ignored (values
    // <= 0 or not finite, or the current zoom).
    bool zoom(double value, ZoomAxes axes);
    static bool zoomIgnored(double value, double zoomX, double zoomY, ZoomAxes axes);
    // Clamps to [0, getMaxViewXY()]; false when the position stays.
    bool scrollTo(std::int32_t x, std::int32_t y);
    // Pulls a scroll position beyond the limits back; true when it moved.
    bool clampViewToLimits();

    // --- Derived values -----------------------------------------------------------------------
    // Extent, visible size and the picture area's offset in the client area.
    void updateLimits();
    // The source rectangle and destination size for the current scroll position.
    void calcPaintCoords();
    // The same for any scroll position, without storing.
    PaintCoords calcPaintCoordsEx(std::int32_t viewX, std::int32_t viewY) const;
    // Rebuilds the lookup tables when zoom, destination size or picture size changed; always
    // re-points their windows at the current scroll position. No tables while the working
    // picture has no pixels.
    void createCoordConvLUT(bool pictureHasPixels);
    // Snaps a scroll position to the first zoomed pixel of the picture column (row) shown there.
    std::int32_t quantizeViewX(std::int32_t v) const;
    std::int32_t quantizeViewY(std::int32_t v) const;
    IntPoint getMaxViewXY() const;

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

    // --- Values -------------------------------------------------------------------------------
    std::int32_t getClientWidth() const { return clientWidth_; }
    std::int32_t getClientHeight() const { return clientHeight_; }
    std::int32_t getOuterWidth() const { return outerWidth_; }
    std::int32_t getOuterHeight() const { return outerHeight_; }
    bool getScrollBarsEnabled() const { return scrollBarsEnabled_; }
    double getDevicePixelRatio() const { return devicePixelRatio_; }
    // The half-size of a layer's grips in client pixels at this geometry's ratio.
    std::int32_t getGripHalfSize() const;
    bool getCenter() const { return center_; }
    std::int32_t getPictureWidth() const { return pictureWidth_; }
    std::int32_t getPictureHeight() const { return pictureHeight_; }
    double getZoomX() const { return zoomX_; }
    double getZoomY() const { return zoomY_; }
    double getZoomFactorX() const { return zoomFactorX_; }
    double getZoomFactorY() const { return zoomFactorY_; }
    double getInvZoomFactorX() const { return invZoomFactorX_; }
    double getInvZoomFactorY() const { return invZoomFactorY_; }
    std::int32_t getViewX() const { return viewX_; }
    std::int32_t getViewY() const { return viewY_; }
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
    // Neither axis is zoomed.
    bool atNaturalSize() const { return zoomX_ == 100 && zoomY_ == 100; }

  private:
    bool lookupMatchesX() const;
    bool lookupMatchesY() const;

    std::int32_t clientWidth_ = defaultClientSize;
    std::int32_t clientHeight_ = defaultClientSize;
    std::int32_t outerWidth_ = defaultClientSize;
    std::int32_t outerHeight_ = defaultClientSize;
    bool scrollBarsEnabled_ = true;
    double devicePixelRatio_ = 1.0;
    bool center_ = true;
    std::int32_t pictureWidth_ = 0;
    std::int32_t pictureHeight_ = 0;

    double zoomX_ = 100.0;
    double zoomY_ = 100.0;
    double zoomFactorX_ = 1.0;
    double zoomFactorY_ = 1.0;
    double invZoomFactorX_ = 1.0;
    double invZoomFactorY_ = 1.0;
    std::int32_t viewX_ = 0;
    std::int32_t viewY_ = 0;

    std::int32_t extentWidth_ = 0;
    std::int32_t extentHeight_ = 0;
    std::int32_t visibleWidth_ = 0;
    std::int32_t visibleHeight_ = 0;
    std::int32_t imageOffsetX_ = 0;
    std::int32_t imageOffsetY_ = 0;
    PaintCoords paintCoords_;

    AxisLookup lookupX_;
    AxisLookup lookupY_;
    LookupKey lookupKey_;
};

} // namespace quill
