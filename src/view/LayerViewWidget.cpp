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

MouseInput engineInput(const QMouseEvent& event)
{
    const QPoint at = event.position().toPoint();
    return {.x = at.x(),
            .y = at.y(),
            .button = engineButton(event.button()),
            .leftHeld = event.buttons().testFlag(Qt::LeftButton),
            .buttonHeld = event.buttons() != Qt::NoButton,
            .keepAspect = (event.modifiers() & (Qt::AltModifier | Qt::ShiftModifier)) != 0};
}

// Wheel notches (120 units each) scroll this many single steps.
constexpr int wheelSteps = 3;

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

void LayerViewWidget::paintEvent(QPaintEvent* /*event*/)
{
    guarded([&] { engine_->paint(); });
    QPainter painter(this);
    const QImage* image = engine_->getBackBufferImage();
    const QRect client(0, 0, engine_->geometry().getClientWidth(), engine_->geometry().getClientHeight());
    if (image)
        painter.drawImage(QPoint(0, 0), *image, client);
    // A back buffer smaller than the client area (while painting is locked) leaves a border.
    const QRect covered = image ? client.intersected(image->rect()) : QRect();
    QRegion rest(client);
    rest -= covered;
    for (const QRect& part : rest)
        painter.fillRect(part, palette().color(QPalette::Button));
}

// The outer size includes the scroll bars; the client area is what they leave.
void LayerViewWidget::resizeEvent(QResizeEvent* /*event*/)
{
    guarded([&] {
        const int bar = scrollBarExtent();
        const int clientWidth = width() - (!vertical_->isHidden() ? bar : 0);
        const int clientHeight = height() - (!horizontal_->isHidden() ? bar : 0);
        engine_->setClientSize(clientWidth, clientHeight, width(), height());
        placeScrollBars(!horizontal_->isHidden(), !vertical_->isHidden());
    });
}

void LayerViewWidget::mousePressEvent(QMouseEvent* event)
{
    guarded([&] { engine_->mouseDown(engineInput(*event)); });
}

void LayerViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    guarded([&] { engine_->mouseMove(engineInput(*event)); });
}

void LayerViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    guarded([&] { engine_->mouseUp(engineInput(*event)); });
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
    const int bar = scrollBarExtent();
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
    return IntPoint{std::max(outerWidth - (vertical ? bar : 0), 0),
                    std::max(outerHeight - (horizontal ? bar : 0), 0)};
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
