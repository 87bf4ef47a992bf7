#include "view/LayerViewWidget.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QWheelEvent>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <exception>

namespace quill {

namespace {

Qt::CursorShape cursorShape(ViewCursor cursor)
{
    switch (cursor) {
    case ViewCursor::Cross:
        return Qt::CrossCursor;
    case ViewCursor::Move:
        return Qt::SizeAllCursor;
    case ViewCursor::SizeFDiag:
        return Qt::SizeFDiagCursor;
    case ViewCursor::SizeBDiag:
        return Qt::SizeBDiagCursor;
    case ViewCursor::SizeHor:
        return Qt::SizeHorCursor;
    case ViewCursor::SizeVer:
        return Qt::SizeVerCursor;
    case ViewCursor::Hand:
        return Qt::OpenHandCursor;
    }
    return Qt::CrossCursor;
}

MouseButton engineButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return MouseButton::Left;
    case Qt::RightButton:
        return MouseButton::Right;
    default:
        return MouseButton::Middle;
    }
}

MouseInput engineInput(const QMouseEvent& event, IntPoint at)
{
    return {.x = at.x,
            .y = at.y,
            .button = engineButton(event.button()),
            .leftHeld = event.buttons().testFlag(Qt::LeftButton),
            .buttonHeld = event.buttons() != Qt::NoButton,
            .keepAspect = (event.modifiers() & (Qt::AltModifier | Qt::ShiftModifier)) != 0};
}

// Wheel notches (120 units each) scroll this many single steps.
constexpr int wheelSteps = 3;

// Products of logical positions and the ratio that should be whole numbers may land a rounding
// error below them; this much is taken as the whole number.
constexpr double deviceSlack = 1e-6;

int wholeBelow(double device)
{
    return int(std::floor(device + deviceSlack));
}

// Device pixels from `origin` to the first whole device pixel at or after it.
double shiftToWhole(double origin)
{
    return std::ceil(origin - deviceSlack) - origin;
}

} // namespace

LayerViewWidget::LayerViewWidget(QWidget* parent, const EngineFactory& makeEngine) : QWidget(parent)
{
    horizontal_ = new QScrollBar(Qt::Horizontal, this);
    vertical_ = new QScrollBar(Qt::Vertical, this);
    horizontal_->hide();
    vertical_->hide();
    horizontal_->setObjectName(QStringLiteral("horizontalScrollBar"));
    vertical_->setObjectName(QStringLiteral("verticalScrollBar"));
    engine_ = makeEngine ? makeEngine() : std::make_unique<LayerView>();
    engine_->setHost(this);
    // The view's background is the button face of the desktop the window shows on.
    const QColor face = palette().color(QPalette::Button);
    engine_->setBackground(
        makeColor(std::uint8_t(face.red()), std::uint8_t(face.green()), std::uint8_t(face.blue())));

    // Hover cursors need moves without a button; the back buffer covers every client pixel.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(cursorShape(engine_->dragController().getShownCursor()));

    connect(horizontal_, &QScrollBar::valueChanged, this,
            [this](int value) { guarded([&] { engine_->setViewX(value); }); });
    connect(vertical_, &QScrollBar::valueChanged, this,
            [this](int value) { guarded([&] { engine_->setViewY(value); }); });
}

LayerViewWidget::~LayerViewWidget() = default;

template <class Work> void LayerViewWidget::guarded(Work&& work) noexcept
{
    try {
        work();
    } catch (...) {
        try {
            if (errorHandler_) {
                errorHandler_();
                return;
            }
            throw;
        } catch (const std::exception& error) {
            qWarning("Quillmoor view: %s", error.what());
        } catch (...) {
            qWarning("Quillmoor view: unknown error");
        }
    }
}

// --- Events ------------------------------------------------------------------------------------------

// The back buffer carries the device pixel ratio, so it covers its own size in device pixels; it
// is drawn from the first whole device pixel, where the engine's client pixel 0 lies.
void LayerViewWidget::paintEvent(QPaintEvent* /*event*/)
{
    // The screen (and its ratio) or the widget's place in the window may have changed unseen.
    guarded([&] { forwardDeviceGeometry(); });
    guarded([&] { engine_->paint(); });
    QPainter painter(this);
    const QImage* image = engine_->getBackBufferImage();
    const double ratio = engine_->getDevicePixelRatio();
    const QPointF origin = painter.deviceTransform().map(QPointF(0, 0));
    const QPointF at(shiftToWhole(origin.x()) / ratio, shiftToWhole(origin.y()) / ratio);
    // What the back buffer leaves (a partial device pixel at the edges, or all while painting is
    // locked and the buffer is smaller) shows the button face; the picture is drawn over it.
    QRegion rest(rect());
    if (image) {
        const QSizeF drawn = QSizeF(image->size()) / ratio;
        rest -= QRect(QPoint(int(std::ceil(at.x() - deviceSlack)), int(std::ceil(at.y() - deviceSlack))),
                      QPoint(wholeBelow(at.x() + drawn.width()) - 1, wholeBelow(at.y() + drawn.height()) - 1));
    }
    for (const QRect& part : rest)
        painter.fillRect(part, palette().color(QPalette::Button));
    if (image)
        painter.drawImage(at, *image);
}

void LayerViewWidget::resizeEvent(QResizeEvent* /*event*/)
{
    guarded([&] {
        forwardDeviceGeometry();
        placeScrollBars(!horizontal_->isHidden(), !vertical_->isHidden());
    });
}

void LayerViewWidget::moveEvent(QMoveEvent* /*event*/)
{
    guarded([&] { forwardDeviceGeometry(); });
}

void LayerViewWidget::showEvent(QShowEvent* /*event*/)
{
    guarded([&] { forwardDeviceGeometry(); });
}

QPointF LayerViewWidget::deviceShift() const
{
    const QPointF origin = QPointF(mapTo(window(), QPoint(0, 0))) * engine_->getDevicePixelRatio();
    return {shiftToWhole(origin.x()), shiftToWhole(origin.y())};
}

IntPoint LayerViewWidget::deviceLength(QSize logical) const
{
    const double ratio = engine_->getDevicePixelRatio();
    const QPointF shift = deviceShift();
    return {std::max(wholeBelow(logical.width() * ratio - shift.x()), 0),
            std::max(wholeBelow(logical.height() * ratio - shift.y()), 0)};
}

IntPoint LayerViewWidget::clientPoint(const QPointF& local) const
{
    const double ratio = engine_->getDevicePixelRatio();
    const QPointF shift = deviceShift();
    return {wholeBelow(local.x() * ratio - shift.x()), wholeBelow(local.y() * ratio - shift.y())};
}

QPointF LayerViewWidget::localPoint(IntPoint client) const
{
    const double ratio = engine_->getDevicePixelRatio();
    const QPointF shift = deviceShift();
    return {(client.x + 0.5 + shift.x()) / ratio, (client.y + 0.5 + shift.y()) / ratio};
}

// The outer size includes the scroll bars; the client area is what they leave.
void LayerViewWidget::forwardDeviceGeometry()
{
    engine_->setDevicePixelRatio(devicePixelRatioF());
    const int bar = scrollBarExtent();
    const IntPoint outer = deviceLength(size());
    const IntPoint client = deviceLength(
        QSize(width() - (!vertical_->isHidden() ? bar : 0), height() - (!horizontal_->isHidden() ? bar : 0)));
    const ViewGeometry& g = engine_->geometry();
    if (client != IntPoint{g.getClientWidth(), g.getClientHeight()} ||
        outer != IntPoint{g.getOuterWidth(), g.getOuterHeight()})
        engine_->setClientSize(client.x, client.y, outer.x, outer.y);
}

void LayerViewWidget::mousePressEvent(QMouseEvent* event)
{
    guarded([&] { engine_->mouseDown(engineInput(*event, clientPoint(event->position()))); });
}

void LayerViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    guarded([&] { engine_->mouseMove(engineInput(*event, clientPoint(event->position()))); });
}

void LayerViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    guarded([&] { engine_->mouseUp(engineInput(*event, clientPoint(event->position()))); });
}

// The wheel scrolls vertically, horizontally with Shift or a sideways wheel.
void LayerViewWidget::wheelEvent(QWheelEvent* event)
{
    QPoint delta = event->angleDelta();
    if (event->modifiers().testFlag(Qt::ShiftModifier) && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    const int dx = -delta.x() * wheelSteps * horizontal_->singleStep() / 120;
    const int dy = -delta.y() * wheelSteps * vertical_->singleStep() / 120;
    guarded([&] {
        engine_->setViewXY(engine_->geometry().getViewX() + dx, engine_->geometry().getViewY() + dy);
    });
    event->accept();
}

// --- Hooks of the engine ------------------------------------------------------------------------------

void LayerViewWidget::viewRequestRepaint()
{
    syncScrollBars();
    QWidget::update();
}

void LayerViewWidget::viewPaintNow()
{
    repaint();
}

// A bar is needed when the zoomed picture is wider (higher) than the control, or than what the
// other bar leaves of it. The control's size is the one the view was last given, so client and
// outer size stay consistent before the first resize event arrives.
std::optional<IntPoint> LayerViewWidget::viewLayoutScrollBars()
{
    const ViewGeometry& geometry = engine_->geometry();
    const int outerWidth = geometry.getOuterWidth(), outerHeight = geometry.getOuterHeight();
    // The bar's logical extent in device pixels, as the outer size is.
    const int bar = int(std::ceil(scrollBarExtent() * geometry.getDevicePixelRatio() - deviceSlack));
    bool horizontal = false, vertical = false;
    if (geometry.getScrollBarsEnabled()) {
        const std::int64_t zoomedWidth = truncToInt(geometry.getPictureWidth() * geometry.getZoomFactorX());
        const std::int64_t zoomedHeight = truncToInt(geometry.getPictureHeight() * geometry.getZoomFactorY());
        horizontal = zoomedWidth > outerWidth;
        vertical = zoomedHeight > outerHeight;
        if (horizontal && !vertical)
            vertical = zoomedHeight > outerHeight - bar;
        if (vertical && !horizontal)
            horizontal = zoomedWidth > outerWidth - bar;
    }
    placeScrollBars(horizontal, vertical);
    IntPoint client{std::max(outerWidth - (vertical ? bar : 0), 0), std::max(outerHeight - (horizontal ? bar : 0), 0)};
    // Once the view has the widget's size, the client area ends exactly where a bar begins.
    if (deviceLength(size()) == IntPoint{outerWidth, outerHeight})
        client = deviceLength(QSize(width() - (vertical ? scrollBarExtent() : 0),
                                    height() - (horizontal ? scrollBarExtent() : 0)));
    return client;
}

void LayerViewWidget::viewMoveScrollBars()
{
    syncScrollBars();
}

void LayerViewWidget::viewShowCursor(ViewCursor cursor)
{
    setCursor(cursorShape(cursor));
}

void LayerViewWidget::viewLayerNotify(std::int32_t layer, LayerEvent event)
{
    if (layerNotifyHandler_)
        layerNotifyHandler_(layer, event);
}

void LayerViewWidget::viewChanged(ViewChange change)
{
    if (viewChangeHandler_)
        viewChangeHandler_(change);
}

void LayerViewWidget::viewBitmapChanged()
{
    if (bitmapChangeHandler_)
        bitmapChangeHandler_();
}

void LayerViewWidget::viewStackChanged(const StackChange& change)
{
    if (stackChangeHandler_)
        stackChangeHandler_(change);
}

// --- Scroll bars --------------------------------------------------------------------------------------

void LayerViewWidget::placeScrollBars(bool horizontal, bool vertical)
{
    const int bar = scrollBarExtent();
    horizontal_->setGeometry(0, height() - bar, width() - (vertical ? bar : 0), bar);
    vertical_->setGeometry(width() - bar, 0, bar, height() - (horizontal ? bar : 0));
    horizontal_->setVisible(horizontal);
    vertical_->setVisible(vertical);
}

// Ranges from the scroll limits, pages of the visible size; setting them scrolls nothing.
void LayerViewWidget::syncScrollBars()
{
    const ViewGeometry& geometry = engine_->geometry();
    const IntPoint limit = geometry.getMaxViewXY();
    const QSignalBlocker blockHorizontal(horizontal_);
    const QSignalBlocker blockVertical(vertical_);
    horizontal_->setRange(0, limit.x);
    horizontal_->setPageStep(std::max(geometry.getVisibleWidth(), 1));
    horizontal_->setSingleStep(std::max(geometry.getVisibleWidth() / 20, 1));
    horizontal_->setValue(geometry.getViewX());
    vertical_->setRange(0, limit.y);
    vertical_->setPageStep(std::max(geometry.getVisibleHeight(), 1));
    vertical_->setSingleStep(std::max(geometry.getVisibleHeight() / 20, 1));
    vertical_->setValue(geometry.getViewY());
}

int LayerViewWidget::scrollBarExtent() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

} // namespace quill
