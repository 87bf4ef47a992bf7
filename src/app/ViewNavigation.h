#pragma once

#include <QCursor>
#include <QObject>
#include <QPoint>

namespace quill {

class LayerViewWidget;

// The desktop's mouse conventions on the layer view's window, handled before the view engine sees
// the events: Ctrl with the wheel zooms around the pointer, the middle button held drags the
// picture, and the pointer's position is reported in picture pixels.
class ViewNavigation : public QObject {
    Q_OBJECT

  public:
    explicit ViewNavigation(LayerViewWidget& widget);

    bool isPanning() const { return panning_; }

  signals:
    // The pointer over the view at a picture point; pointerLeft when it left the view.
    void pointerMoved(QPoint picture);
    void pointerLeft();
    // Ctrl and the wheel asked for this zoom around the view engine's client point.
    void zoomRequested(double zoom, QPoint anchor);
    // The left button went down, before the view engine answers it.
    void leftPressing();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool mouseEvent(QEvent* event);

    LayerViewWidget& widget_;
    bool panning_ = false;
    QPoint panStart_;
    QPoint viewAtPanStart_;
    QCursor cursorBeforePan_;
};

} // namespace quill
