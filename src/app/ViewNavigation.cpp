#include "app/ViewNavigation.h"

#include "app/ViewZoom.h"
#include "view/LayerViewWidget.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace quill {

ViewNavigation::ViewNavigation(LayerViewWidget& widget) : QObject(&widget), m_widget(widget)
{
    widget.installEventFilter(this);
}

bool ViewNavigation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_widget)
        return false;
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!wheel->modifiers().testFlag(Qt::ControlModifier) || wheel->angleDelta().y() == 0)
            return false;
        const LayerView& view = m_widget.view();
        emit zoomRequested(wheelZoom(view.getZoomX(), wheel->angleDelta().y()), wheel->position().toPoint());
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
    const QPoint at = mouse->position().toPoint();
    LayerView& view = m_widget.view();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (mouse->button() == Qt::LeftButton && !m_panning)
            emit leftPressing();
        if (mouse->button() != Qt::MiddleButton)
            return m_panning;
        if (!m_panning && mouse->buttons() == Qt::MiddleButton) {
            m_panning = true;
            m_panStart = at;
            m_viewAtPanStart = QPoint(view.getViewX(), view.getViewY());
            m_cursorBeforePan = m_widget.cursor();
            m_widget.setCursor(Qt::ClosedHandCursor);
        }
        return true;
    case QEvent::MouseMove:
        emit pointerMoved(QPoint(view.xScr2Bmp(at.x()), view.yScr2Bmp(at.y())));
        if (!m_panning)
            return false;
        view.setViewXY(m_viewAtPanStart.x() - (at.x() - m_panStart.x()),
                       m_viewAtPanStart.y() - (at.y() - m_panStart.y()));
        return true;
    default: // release
        if (mouse->button() != Qt::MiddleButton)
            return m_panning;
        if (m_panning) {
            m_panning = false;
            m_widget.setCursor(m_cursorBeforePan);
        }
        return true;
    }
}

} // namespace quill
