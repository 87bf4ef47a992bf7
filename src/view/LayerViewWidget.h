#pragma once

#include "view/LayerView.h"
#include "view/ViewHost.h"

#include <QWidget>

#include <functional>
#include <memory>

class QScrollBar;

namespace quill {

// The window of a view engine: shows its back buffer, forwards mouse, wheel and size events to
// it and drives two scroll bars from its geometry. The engine does the work; this stays thin.
// The engine's client pixels are the device pixels under the widget, counted from the first
// whole device pixel inside it: on a scaled screen (a device pixel ratio of 1.5 or 2) the back
// buffer is shown 1:1 on the device and every pointer position is converted once, here.
class LayerViewWidget : public QWidget, private ViewHost {
    Q_OBJECT

  public:
    // Makes the engine shown by a widget; the default makes a plain LayerView. The widget becomes
    // the engine's host.
    using EngineFactory = std::function<std::unique_ptr<LayerView>()>;
    // Told of the mouse interaction on a layer: (layer index, event).
    using LayerNotifyHandler = std::function<void(int layer, LayerEvent event)>;
    // Told when the scroll position or the zoom changed, and when the working buffer was replaced.
    using ViewChangeHandler = std::function<void(ViewChange change)>;
    using BitmapChangeHandler = std::function<void()>;
    // Told of every change of the engine's stack, after it was made.
    using StackChangeHandler = std::function<void(const StackChange& change)>;
    // Called inside the catch block of an exception that left an event handler, so it can
    // rethrow or use std::current_exception. Without one the message goes to the log.
    using ErrorHandler = std::function<void()>;

    explicit LayerViewWidget(QWidget* parent = nullptr, const EngineFactory& makeEngine = {});
    ~LayerViewWidget() override;

    LayerView& view() { return *engine_; }
    const LayerView& view() const { return *engine_; }

    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }
    void setLayerNotifyHandler(LayerNotifyHandler handler) { layerNotifyHandler_ = std::move(handler); }
    bool hasLayerNotifyHandler() const { return bool(layerNotifyHandler_); }
    void setViewChangeHandler(ViewChangeHandler handler) { viewChangeHandler_ = std::move(handler); }
    void setBitmapChangeHandler(BitmapChangeHandler handler) { bitmapChangeHandler_ = std::move(handler); }
    void setStackChangeHandler(StackChangeHandler handler) { stackChangeHandler_ = std::move(handler); }

    QScrollBar* horizontalScrollBar() const { return horizontal_; }
    QScrollBar* verticalScrollBar() const { return vertical_; }

    // The engine's client pixel (a device pixel) under a point of the widget (logical pixels).
    IntPoint clientPoint(const QPointF& local) const;
    // The widget point (logical pixels) at the centre of an engine client pixel.
    QPointF localPoint(IntPoint client) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void viewRequestRepaint() override;
    void viewPaintNow() override;
    std::optional<IntPoint> viewLayoutScrollBars() override;
    void viewMoveScrollBars() override;
    void viewShowCursor(ViewCursor cursor) override;
    void viewLayerNotify(std::int32_t layer, LayerEvent event) override;
    void viewChanged(ViewChange change) override;
    void viewBitmapChanged() override;
    void viewStackChanged(const StackChange& change) override;

    // Runs an event's work; an exception is reported and the event loop goes on.
    template <class Work> void guarded(Work&& work) noexcept;
    void syncScrollBars();
    void placeScrollBars(bool horizontal, bool vertical);
    int scrollBarExtent() const;
    // The screen's ratio and the widget's size in device pixels to the engine; the sizes change
    // with the widget's place too, as a fractional ratio puts its edges inside device pixels.
    void forwardDeviceGeometry();
    // Device pixels from the widget's logical origin to the first whole device pixel (0 <= s < 1).
    QPointF deviceShift() const;
    // Whole device pixels inside a logical length from the widget's origin, per axis.
    IntPoint deviceLength(QSize logical) const;

    QScrollBar* horizontal_ = nullptr;
    QScrollBar* vertical_ = nullptr;
    ErrorHandler errorHandler_;
    LayerNotifyHandler layerNotifyHandler_;
    ViewChangeHandler viewChangeHandler_;
    BitmapChangeHandler bitmapChangeHandler_;
    StackChangeHandler stackChangeHandler_;
    std::unique_ptr<LayerView> engine_;
};

} // namespace quill
