/*
 * Qt tests for LayerViewWidget, run on the offscreen platform unless the environment picks
 * another. Each slot builds a ShownView, waits for the window to be exposed and, where it matters,
 * for the back buffer to stop being stale. It then drives mouse, scroll bar and wheel events and
 * checks layer origins, the current layer, cursor shapes, the recorded notifications, scroll bar
 * ranges and error handler reports.
 */
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <stdexcept>
#include <string>
#include <vector>

#include "view/LayerViewWidget.h"

using quill::LayerEvent;
using quill::LayerView;
using quill::LayerViewWidget;

namespace {

constexpr quill::Color red = quill::makeColor(255, 0, 0);
constexpr quill::Color grey = quill::makeColor(90, 90, 90);

QColor qColor(quill::Color color)
{
    // Color keeps red in the low byte, green in the next and blue in bits 16 to 23, as these masks
    // and shifts read them.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// A 400 x 300 widget showing a grey 200 x 150 picture with a red 40 x 30 layer at (20, 20),
// the layer items switched on and every notification recorded.
struct ShownView {
    ShownView()
    {
        widget.resize(400, 300);
        LayerView& view = widget.view();
        view.stack().at(0).getBitmap().allocate(200, 150, quill::PixelFormat::Rgb24);
        view.stack().at(0).getBitmap().fill(double(grey));
        quill::Layer& layer = view.stack().at(view.layersAdd());
        layer.getBitmap().allocate(40, 30, quill::PixelFormat::Rgb24);
        layer.getBitmap().fill(double(red));
        layer.originX = 20;
        layer.originY = 20;
        view.setMouseInteract(quill::interactionBit(quill::Interaction::MoveLayers) |
                              quill::interactionBit(quill::Interaction::ResizeLayers));
        // Records each (layer index, event) pair in order, so a test can compare the whole
        // sequence.
        widget.setLayerNotifyHandler([this](int index, LayerEvent event) { events.push_back({index, event}); });
        view.update();
        widget.show();
    }

    QPoint clientOf(int x, int y)
    {
        // Maps a picture pixel to a widget position through the view geometry, so tests can aim at
        // picture coordinates whatever the zoom and centring.
        return {widget.view().geometry().xBmp2Scr(x), widget.view().geometry().yBmp2Scr(y)};
    }

    LayerViewWidget widget;
    std::vector<std::pair<int, LayerEvent>> events;
};

} // namespace

class LayerViewWidgetTest : public QObject {
    Q_OBJECT

  private slots:
    void dragMovesTheLayerAndNotifies()
    {
        ShownView shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        QTRY_VERIFY(!shown.widget.view().getBackBufferStale());
        LayerView& view = shown.widget.view();
        // Making layer 0 current first means the press at (40, 35), inside the red layer's 20..59
        // by 20..49, must select layer 1 and report Selected.
        view.setLayersCurrent(0);

        const QPoint start = shown.clientOf(40, 35);
        QTest::mouseMove(&shown.widget, start);
        QCOMPARE(shown.widget.cursor().shape(), Qt::SizeAllCursor);
        QTest::mousePress(&shown.widget, Qt::LeftButton, {}, start);
        QCOMPARE(view.stack().current(), 1);
        QTest::mouseMove(&shown.widget, start + QPoint(5, 2));
        QTest::mouseMove(&shown.widget, start + QPoint(10, 5));
        QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, start + QPoint(10, 5));

        // Two moves totalling (10, 5) shift the origin from (20, 20) to (30, 25); the events are
        // Selected, then one Moving for each move, then Moved on release.
        QCOMPARE(view.stack().at(1).originX, 30);
        QCOMPARE(view.stack().at(1).originY, 25);
        const std::vector<std::pair<int, LayerEvent>> expected{{1, LayerEvent::Selected},
                                                               {1, LayerEvent::Moving},
                                                               {1, LayerEvent::Moving},
                                                               {1, LayerEvent::Moved}};
        QVERIFY(shown.events == expected);
        QCOMPARE(shown.widget.cursor().shape(), Qt::CrossCursor);

        // The window shows the layer at its new place once the repaint has run.
        QTRY_VERIFY(!view.getBackBufferStale());
        const QImage shot = shown.widget.grab().toImage();
        // (50, 40) lies inside the moved layer's 30..69 by 25..54, and (25, 40) lies left of it,
        // so it shows grey.
        QCOMPARE(shot.pixelColor(shown.clientOf(50, 40)), qColor(red));
        QCOMPARE(shot.pixelColor(shown.clientOf(25, 40)), qColor(grey));
        // Over the bottom-right grip of the moved layer.
        QTest::mouseMove(&shown.widget, shown.clientOf(70, 55));
        // (70, 55) is (30 + 40, 25 + 30), just past the moved layer's last pixel.
        QCOMPARE(shown.widget.cursor().shape(), Qt::SizeFDiagCursor);
    }

    void zoomedPictureGetsScrollBarsThatScroll()
    {
        ShownView shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        LayerView& view = shown.widget.view();
        // At 400 % the 200 x 150 picture becomes 800 x 600, larger than 400 x 300, so both bars
        // show and the client width loses the vertical bar's width.
        view.setZoom(400);
        QScrollBar* horizontal = shown.widget.horizontalScrollBar();
        QScrollBar* vertical = shown.widget.verticalScrollBar();
        QVERIFY(horizontal->isVisible());
        QVERIFY(vertical->isVisible());
        QCOMPARE(view.geometry().getClientWidth(), shown.widget.width() - vertical->width());
        QCOMPARE(horizontal->maximum(), view.geometry().getMaxViewXY().x);

        horizontal->setValue(120);
        QCOMPARE(view.geometry().getViewX(), 120);
        const int before = view.geometry().getViewY();
        // A wheel delta of -120 must raise the view Y, and the vertical bar must follow the new
        // value.
        QWheelEvent wheel(QPointF(100, 100), shown.widget.mapToGlobal(QPointF(100, 100)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&shown.widget, &wheel);
        QVERIFY(view.geometry().getViewY() > before);
        QCOMPARE(vertical->value(), view.geometry().getViewY());

        // At 50 % the picture is 100 x 75 and fits, so the horizontal bar hides (QTRY waits for
        // that) and the client takes the full width.
        view.setZoom(50);
        QTRY_VERIFY(!horizontal->isVisible());
        QCOMPARE(view.geometry().getClientWidth(), shown.widget.width());
    }

    void handlerExceptionIsReportedNotFatal()
    {
        ShownView shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        QTRY_VERIFY(!shown.widget.view().getBackBufferStale());
        std::vector<std::string> reports;
        // The bare throw rethrows the exception being handled, so this handler works only when it
        // is called while an exception is active.
        shown.widget.setErrorHandler([&] {
            try {
                throw;
            } catch (const std::exception& error) {
                reports.emplace_back(error.what());
            }
        });
        shown.widget.setLayerNotifyHandler(
            [](int, LayerEvent) { throw std::runtime_error("The layer panel could not be refreshed."); });
        const QPoint at = shown.clientOf(40, 35);
        QTest::mousePress(&shown.widget, Qt::LeftButton, {}, at);
        QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, at);
        // The press and the release each lead to one reported exception, and afterwards no layer
        // is left moving (-1).
        QCOMPARE(reports.size(), std::size_t(2));
        QCOMPARE(reports.front(), std::string("The layer panel could not be refreshed."));
        QCOMPARE(shown.widget.view().dragController().getMovingLayer(), -1);
    }
};

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform so the tests run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LayerViewWidgetTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LayerViewWidget_qtest.moc"
