#include <QApplication>
#include <QTest>

#include <cmath>

#include "view/LayerViewWidget.h"

using quill::IntPoint;
using quill::IntRect;
using quill::LayerView;
using quill::LayerViewWidget;

// The widget on a scaled screen (QT_SCALE_FACTOR, 2 unless the environment sets another): the
// back buffer is the device size and carries the ratio, picture pixels land 1:1 on device pixels
// at 100 %, and pointer positions reach the engine as device pixels.
namespace {

bool checker(int x, int y)
{
    return (x + y) % 2 == 0;
}

// A 320 x 240 widget showing a 150 x 100 one-pixel black and white checkerboard, centred, with a
// blue 40 x 30 layer at (20, 20) and the layer items switched on.
struct ScaledView {
    ScaledView()
    {
        widget.resize(320, 240);
        LayerView& view = widget.view();
        quill::Bitmap& bottom = view.stack().at(0).getBitmap();
        bottom.allocate(150, 100, quill::PixelFormat::Rgb24);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 150; ++x)
                std::fill_n(bottom.getScanLine(y) + 3 * x, 3, checker(x, y) ? 255 : 0);
        quill::Layer& layer = view.stack().at(view.layersAdd());
        layer.getBitmap().allocate(40, 30, quill::PixelFormat::Rgb24);
        layer.getBitmap().fill(double(quill::makeColor(0, 0, 255)));
        layer.originX = 20;
        layer.originY = 20;
        view.setMouseInteract(quill::interactionBit(quill::Interaction::MoveLayers) |
                              quill::interactionBit(quill::Interaction::ResizeLayers));
        view.update();
        widget.show();
    }

    const IntRect& layerBox() { return widget.view().placements().screenBox(widget.view().stack().at(1)); }

    LayerViewWidget widget;
};

} // namespace

class LayerViewWidgetScaledTest : public QObject {
    Q_OBJECT

  private slots:
    void backBufferHasTheDeviceSizeAndRatio()
    {
        ScaledView shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        QTRY_VERIFY(!shown.widget.view().getBackBufferStale());
        const double ratio = shown.widget.devicePixelRatioF();
        QVERIFY(ratio > 1.0);
        const QImage* back = shown.widget.view().getBackBufferImage();
        QVERIFY(back);
        QCOMPARE(back->devicePixelRatio(), ratio);
        QCOMPARE(back->width(), int(std::floor(320 * ratio)));
        QCOMPARE(back->height(), int(std::floor(240 * ratio)));
        QCOMPARE(shown.widget.view().getDevicePixelRatio(), ratio);
    }

    // Every picture pixel of the checkerboard is one device pixel of the widget's picture.
    void pictureMapsOneToOneOnDevicePixels()
    {
        ScaledView shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        QTRY_VERIFY(!shown.widget.view().getBackBufferStale());
        const quill::ViewGeometry& g = shown.widget.view().geometry();
        QCOMPARE(g.getZoomX(), 100.0);
        const QImage shot = shown.widget.grab().toImage();
        QCOMPARE(shot.devicePixelRatio(), shown.widget.devicePixelRatioF());
        const int left = g.getImageOffsetX(), top = g.getImageOffsetY();
        int wrong = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 150; ++x) {
                const bool insideLayer = x >= 10 && x < 70 && y >= 10 && y < 60; // with its grips
                if (!insideLayer)
                    wrong += (qRed(shot.pixel(left + x, top + y)) == 255) != checker(x, y);
            }
        QCOMPARE(wrong, 0);
    }

    // A grip dragged by the mouse leaves the layer's edge under the pointer's device pixel; a move
    // by logical pixels moves the layer by their device pixels.
    void mouseMapsToDevicePixelsWithoutDrift()
    {
        ScaledView shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        QTRY_VERIFY(!shown.widget.view().getBackBufferStale());
        LayerViewWidget& w = shown.widget;
        const double ratio = w.devicePixelRatioF();

        const IntRect box = shown.layerBox();
        const QPoint grip = w.localPoint({box.right, box.bottom}).toPoint();
        const QPoint end = grip + QPoint(23, 17);
        QTest::mousePress(&w, Qt::LeftButton, {}, grip);
        QCOMPARE(w.view().dragController().getGrabbedGrip(), quill::Grip::BottomRight);
        for (const QPoint& step : {grip + QPoint(7, 3), grip + QPoint(15, 11), end})
            QTest::mouseMove(&w, step);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, end);
        QTRY_VERIFY(!w.view().getBackBufferStale());
        const IntPoint pointer = w.clientPoint(end);
        QCOMPARE(shown.layerBox().right, pointer.x);
        QCOMPARE(shown.layerBox().bottom, pointer.y);

        const quill::Layer& layer = w.view().stack().at(1);
        const int originX = layer.originX, originY = layer.originY;
        const QPoint start = w.localPoint({box.left + 20, box.top + 15}).toPoint();
        QTest::mousePress(&w, Qt::LeftButton, {}, start);
        QTest::mouseMove(&w, start + QPoint(5, 1));
        QTest::mouseMove(&w, start + QPoint(10, 6));
        QTest::mouseRelease(&w, Qt::LeftButton, {}, start + QPoint(10, 6));
        const IntPoint from = w.clientPoint(start), to = w.clientPoint(start + QPoint(10, 6));
        QCOMPARE(layer.originX - originX, to.x - from.x);
        QCOMPARE(layer.originY - originY, to.y - from.y);
        QCOMPARE(to.x - from.x, int(std::floor(10 * ratio)));
    }

    // Placed at an odd logical position, the view's edge may fall inside a device pixel (at 1.5):
    // its client area starts at the next whole device pixel, holds the whole device pixels up to
    // its far edge, and a pointer position maps back to the client pixel it came from.
    void oddPlaceStartsOnAWholeDevicePixel()
    {
        QWidget window;
        window.resize(300, 200);
        LayerViewWidget view(&window);
        view.setGeometry(33, 21, 201, 101);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const double ratio = view.devicePixelRatioF();
        const auto whole = [&](int logicalStart, int logicalLength) {
            return int(std::floor((logicalStart + logicalLength) * ratio)) - int(std::ceil(logicalStart * ratio));
        };
        QTRY_COMPARE(view.view().geometry().getOuterWidth(), whole(33, 201));
        QCOMPARE(view.view().geometry().getOuterHeight(), whole(21, 101));
        for (int c = 0; c < view.view().geometry().getOuterWidth(); c += 7) {
            const IntPoint client{c, c / 2};
            QCOMPARE(view.clientPoint(view.localPoint(client)), client);
        }
        // The widget's logical origin lies in client pixel 0 or just before it.
        QVERIFY(view.clientPoint(QPointF(0, 0)).x >= -1 && view.clientPoint(QPointF(0, 0)).x <= 0);
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    LayerViewWidgetScaledTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LayerViewWidgetScaled_qtest.moc"
