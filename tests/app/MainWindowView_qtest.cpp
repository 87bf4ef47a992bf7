/*
 * Drives a real MainWindow under Qt Test and checks its LayerView in three ways: its state once
 * the window is shown, how the left panel's zoom slider and check boxes write into the view, and
 * how an exception thrown by the layer notification handler reaches the Application's error
 * reporter. Each slot builds its own window, so no view state carries from one slot to the next.
 * The last slot swaps the reporter on the single Application instance and must clear it before it
 * returns.
 */
#include <stdexcept>

#include <QCheckBox>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/WindowTestMain.h"

using quill::LayerView;
using quill::MainWindow;

// The layer view inside the main window: its start state, the view options of the left panel and
// the report of a failing notification handler.
class MainWindowViewTest : public QObject {
    Q_OBJECT

  private slots:
    // Sync is switched on before the window is shown, so the later check that it is off proves
    // that showing the window reset it.
    void activationLeavesAnEmptyViewForTheLayerItems()
    {
        MainWindow window;
        LayerView& view = window.layerView();
        QCOMPARE(window.layerViewWidget()->objectName(), QStringLiteral("layerView"));
        QVERIFY(view.getEnableAlphaChannel());
        // The expected background is the view widget's palette Button colour, packed channel by
        // channel into 8-bit values through makeColor.
        const QColor face = window.layerViewWidget()->palette().color(QPalette::Button);
        QCOMPARE(view.getBackground(), quill::makeColor(std::uint8_t(face.red()), std::uint8_t(face.green()),
                                                        std::uint8_t(face.blue())));
        view.setLayersSync(true);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // QTRY_COMPARE keeps the event loop running until its timeout, because the interaction
        // mask is expected to settle after the window is exposed rather than at construction.
        QTRY_COMPARE(view.dragController().getMouseInteract(),
                     quill::interactionBit(quill::Interaction::MoveLayers) |
                         quill::interactionBit(quill::Interaction::ResizeLayers));
        QVERIFY(view.getIsEmpty());
        QVERIFY(!view.getLayersSync());
        QVERIFY(window.layerViewWidget()->hasLayerNotifyHandler());
    }

    void viewOptionsSetTheView()
    {
        MainWindow window;
        LayerView& view = window.layerView();
        // The slider value goes into the view geometry unscaled: 250 on the slider reads back as
        // zoom 250.0 on both axes.
        window.findChild<QSlider*>(QStringLiteral("sliderZoom"))->setValue(250);
        QCOMPARE(view.geometry().getZoomX(), 250.0);
        QCOMPARE(view.geometry().getZoomY(), 250.0);

        auto* quality = window.findChild<QCheckBox*>(QStringLiteral("checkBoxQual"));
        quality->setChecked(true);
        QCOMPARE(view.getZoomFilter(), quill::Resampling::Triangle);
        quality->setChecked(false);
        QCOMPARE(view.getZoomFilter(), quill::Resampling::None);

        window.findChild<QCheckBox*>(QStringLiteral("checkBoxAlpha"))->setChecked(false);
        QVERIFY(!view.getEnableAlphaChannel());
        window.findChild<QCheckBox*>(QStringLiteral("checkBoxShowBox"))->setChecked(true);
        QVERIFY(view.getLayersDrawBox());
    }

    // The window lives in an inner scope so it is destroyed while the reporter still appends to
    // the local list. One click is expected to produce two identical reports, so the handler is
    // reached twice and each throw is reported on its own.
    void failingNotificationIsReported()
    {
        auto* app = qobject_cast<quill::Application*>(QCoreApplication::instance());
        QStringList reports;
        app->setErrorReporter([&](const QString& message) { reports << message; });
        {
            MainWindow window;
            window.resize(600, 400);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            LayerView& view = window.layerView();
            QTRY_VERIFY(view.getIsEmpty());
            // The first layer of the empty stack gets a 100 x 100 Rgb24 bitmap and is unlocked, so
            // the click below lands on a layer that accepts it.
            view.stack().at(0).getBitmap().allocate(100, 100, quill::PixelFormat::Rgb24);
            view.stack().at(0).locked = false;
            view.update();
            // Waits for the repaint requested by update(), so the click is handled against a drawn
            // view.
            QTRY_VERIFY(!view.getBackBufferStale());
            window.layerViewWidget()->setLayerNotifyHandler(
                [](int, quill::LayerEvent) { throw std::runtime_error("The panel could not be refreshed."); });
            // Bitmap point (50, 50), the middle of the 100 x 100 bitmap, is converted through the
            // view geometry, so the click hits the layer whatever the zoom and offset.
            const QPoint centre(view.geometry().xBmp2Scr(50), view.geometry().yBmp2Scr(50));
            QTest::mouseClick(window.layerViewWidget(), Qt::LeftButton, {}, centre);
        }
        // Cleared here because the reporter captures `reports` by reference, and that list goes
        // out of scope when this function returns.
        app->setErrorReporter({});
        QCOMPARE(reports, (QStringList{QStringLiteral("The panel could not be refreshed."),
                                       QStringLiteral("The panel could not be refreshed.")}));
    }
};

int main(int argc, char** argv)
{
    return runWindowTest<MainWindowViewTest>(argc, argv);
}

#include "MainWindowView_qtest.moc"
