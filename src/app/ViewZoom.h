#pragma once

#include <QPoint>
#include <QSize>

namespace quill {

class LayerView;

// The zoom range of the zoom slider, in percent.
inline constexpr double minZoom = 1.0;
inline constexpr double maxZoom = 2000.0;

// The next step up or down the list of common zoom levels (25 %, 50 %, 100 %, 200 %, ...),
// within the range.
double zoomInStep(double zoom);
double zoomOutStep(double zoom);
// The zoom after turning the wheel by angleDelta (120 a notch): each notch multiplies it by the
// fourth root of 2, so four notches double it.
double wheelZoom(double zoom, int angleDelta);
// The largest zoom that shows a whole picture of that size in the area (whole percents, within
// the range).
double fitZoom(QSize picture, QSize area);

// Zooms the view so that the picture point under the client point `anchor` stays under it.
void zoomAround(LayerView& view, double zoom, QPoint anchor);

} // namespace quill
