/*
 * Filters the layer view widget's events before the widget handles them; parented to the widget,
 * it is deleted with it. Ctrl with a vertical wheel turn becomes zoomRequested. Mouse events go
 * through mouseEvent, which runs the middle-button pan on the view's scroll position and reports
 * the pointer in picture pixels. Returning true swallows an event; false passes it on.
 */
#include "app/ViewNavigation.h"

#include "app/ViewZoom.h"
#include "view/LayerViewWidget.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace quill {

ViewNavigation::ViewNavigation(LayerViewWidget& widget) : QObject(&widget), widget_(widget)
{
    widget.installEventFilter(this);
}

bool ViewNavigation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &widget_)
        return false;
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Without Ctrl, or for a purely sideways turn, the wheel event goes on to the widget.
        if (!wheel->modifiers().testFlag(Qt::ControlModifier) || wheel->angleDelta().y() == 0)
            return false;
        const LayerView& view = widget_.view();
        const IntPoint anchor = widget_.clientPoint(wheel->position());
        emit zoomRequested(wheelZoom(view.geometry().getZoomX(), wheel->angleDelta().y()), QPoint(anchor.x, anchor.y));
        wheel->accept();
        return true;
    }
    case QEvent::Leave:
        emit pointerLeft();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return mouseEvent(event);
    default:
        return false;
    }
}

// Middle-button events are the drag's alone; the others go on to the view engine.
bool ViewNavigation::mouseEvent(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    // In the engine's client pixels, so that the picture follows the pointer at any screen scale.
    const IntPoint client = widget_.clientPoint(mouse->position());
    const QPoint at(client.x, client.y);
    LayerView& view = widget_.view();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Sent even when the press is then passed on, so listeners hear of it before the view
        // engine; never sent during a pan.
        if (mouse->button() == Qt::LeftButton && !panning_)
            emit leftPressing();
        if (mouse->button() != Qt::MiddleButton)
            return panning_;
        // Only a press of the middle button with no other button held starts a pan; the start
        // point, scroll position and cursor are kept for the moves and the release.
        if (!panning_ && mouse->buttons() == Qt::MiddleButton) {
            panning_ = true;
            panStart_ = at;
            viewAtPanStart_ = QPoint(view.geometry().getViewX(), view.geometry().getViewY());
            cursorBeforePan_ = widget_.cursor();
            widget_.setCursor(Qt::ClosedHandCursor);
        }
        return true;
    case QEvent::MouseMove:
        emit pointerMoved(QPoint(view.geometry().xScr2Bmp(at.x()), view.geometry().yScr2Bmp(at.y())));
        if (!panning_)
            return false;
        // The scroll position moves against the pointer: with the view at x 100 and the pointer at
        // 50 when the pan started, a pointer now at 60 gives view x 90, so the picture follows the
        // pointer.
        view.setViewXY(viewAtPanStart_.x() - (at.x() - panStart_.x()),
                       viewAtPanStart_.y() - (at.y() - panStart_.y()));
        return true;
    default: // release
        if (mouse->button() != Qt::MiddleButton)
            return panning_;
        if (panning_) {
            panning_ = false;
            widget_.setCursor(cursorBeforePan_);
        }
        return true;
    }
}

} // namespace quill
