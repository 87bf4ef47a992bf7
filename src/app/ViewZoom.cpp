/*
 * Zoom arithmetic in percent, with every result kept within minZoom..maxZoom. It covers stepping
 * through a fixed ladder of levels, scaling by wheel turns and fitting a picture into an area.
 * zoomAround applies a zoom to a LayerView while keeping one point still.
 */
#include "app/ViewZoom.h"

#include "view/LayerView.h"

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cmath>

namespace quill {

namespace {

// Must stay sorted ascending, because the step functions search it with upper_bound and
// lower_bound.
constexpr std::array zoomLevels{1.0,   2.0,   3.0,   5.0,   10.0,  15.0,  20.0,  25.0,   33.0,   50.0,  67.0,
                                100.0, 150.0, 200.0, 300.0, 400.0, 600.0, 800.0, 1200.0, 1600.0, 2000.0};

double clampZoom(double zoom)
{
    return std::clamp(zoom, minZoom, maxZoom);
}

} // namespace

double zoomInStep(double zoom)
{
    // The first level strictly above: 100 gives 150, and 120 also gives 150; at 2000 or more the
    // result is maxZoom.
    const auto* next = std::upper_bound(zoomLevels.begin(), zoomLevels.end(), zoom);
    return next == zoomLevels.end() ? maxZoom : *next;
}

double zoomOutStep(double zoom)
{
    // The last level strictly below: 100 gives 67 and 120 gives 100; at 1 or less the result is
    // minZoom.
    const auto* next = std::lower_bound(zoomLevels.begin(), zoomLevels.end(), zoom);
    return next == zoomLevels.begin() ? minZoom : *(next - 1);
}

double wheelZoom(double zoom, int angleDelta)
{
    // angleDelta / 480 is a quarter per notch of 120: 100 % turned by 480 gives 100 · 2 = 200 %;
    // negative turns zoom out.
    return clampZoom(zoom * std::exp2(angleDelta / 480.0));
}

double fitZoom(QSize picture, QSize area)
{
    if (picture.isEmpty() || area.isEmpty())
        return 100.0;
    const double zoom =
        std::min(100.0 * area.width() / picture.width(), 100.0 * area.height() / picture.height());
    // Rounded down so the picture still fits: 1000 pixels into 333 gives 33.3, hence 33 %.
    return clampZoom(std::floor(zoom));
}

// A picture x under client x: (x - imageOffsetX + viewX) / zoom factor. The view re-centres and
// clamps its offsets when the zoom changes, so the scroll position is worked out afterwards, from
// the new offsets. Painting waits until both are set.
void zoomAround(LayerView& view, double zoom, QPoint anchor)
{
    zoom = clampZoom(zoom);
    if (zoom == view.geometry().getZoomX() && zoom == view.geometry().getZoomY())
        return;
    const double pictureX = (anchor.x() - view.geometry().getImageOffsetX() + view.geometry().getViewX()) *
                            view.geometry().getInvZoomFactorX();
    const double pictureY = (anchor.y() - view.geometry().getImageOffsetY() + view.geometry().getViewY()) *
                            view.geometry().getInvZoomFactorY();
    // The guard unlocks painting even if setZoom or setViewXY throws.
    view.lockPaint();
    const auto unlock = qScopeGuard([&view] { view.unLockPaint(); });
    view.setZoom(zoom);
    view.setViewXY(int(std::lround(pictureX * view.geometry().getZoomFactorX())) -
                       (anchor.x() - view.geometry().getImageOffsetX()),
                   int(std::lround(pictureY * view.geometry().getZoomFactorY())) -
                       (anchor.y() - view.geometry().getImageOffsetY()));
}

} // namespace quill
