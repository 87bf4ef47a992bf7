#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include "app/DialogDriver.h"
#include "app/ModalDialogs.h"
#include "app/RecentFiles.h"
#include "app/WindowTestMain.h"
#include "app/WindowTestSupport.h"
#include "document/Document.h"
#include "document/StackFile.h"
#include "view/LayerViewWidget.h"

using namespace windowtest;
using quill::LayerView;
using quill::MainWindow;
using quill::readRecentFiles;

namespace {

QMenu* recentFilesMenu(MainWindow& window)
{
    return childOf<QMenu>(window, "recentFilesMenu");
}

QStringList recentMenuFiles(MainWindow& window)
{
    QStringList files;
    for (const QAction* item : recentFilesMenu(window)->actions())
        files << item->data().toString();
    return files;
}

// Drops the files on the window at a point of the layer view, as a file manager would.
void dropFiles(MainWindow& window, const QStringList& files, QPointF inView)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    data.setUrls(urls);
    const QPointF at = window.layerViewWidget()->mapTo(&window, inView);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}

QString statusText(MainWindow& window, const char* name)
{
    return childOf<QLabel>(window, name)->text();
}

// The view engine counts device pixels; these run unchanged on a scaled screen (QT_SCALE_FACTOR).
// The widget point at the centre of a client pixel of the picture area.
QPointF pictureAreaPoint(MainWindow& window, int x, int y)
{
    const quill::ViewGeometry& g = window.layerView().geometry();
    return window.layerViewWidget()->localPoint({g.getImageOffsetX() + x, g.getImageOffsetY() + y});
}

// The picture point under a widget point, as "x, y".
QString picturePointText(MainWindow& window, QPointF local)
{
    const quill::IntPoint client = window.layerViewWidget()->clientPoint(local);
    const quill::ViewGeometry& g = window.layerView().geometry();
    return QStringLiteral("%1, %2").arg(g.xScr2Bmp(client.x)).arg(g.yScr2Bmp(client.y));
}

} // namespace

// What a desktop program is expected to do: files from the command line and by drag and drop,
// recent files, shortcuts, the status bar, wheel zoom and scrolling with the middle button.
class MainWindowConventionsTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    QString writePicture(const char* name, QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        image.save(path(name));
        return path(name);
    }

  private slots:
    void init()
    {
        QSettings store = programStore();
        store.clear();
        store.setValue(QStringLiteral("Options/ShowSuggestions"), QStringLiteral("0"));
    }

    // Two pictures give two layers; a layers file gives its stack and becomes the document's
    // file; a file that cannot be read is named in one report and leaves no layer behind.
    void commandLineFilesOpenAsLayersOrAsTheStack()
    {
        const QString a = writePicture("a.png", QSize(30, 20), Qt::red);
        const QString b = writePicture("b.png", QSize(7, 9), Qt::blue);
        QFile broken(path("broken.png"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        {
            ReportCollector reports;
            auto window = startedWindow({a, path("broken.png"), b});
            QVERIFY(window);
            const LayerView& view = window->layerView();
            QCOMPARE(view.stack().count(), 2);
            QCOMPARE(view.stack().at(0).getBitmap().getWidth(), 30);
            QCOMPARE(view.stack().at(1).getBitmap().getWidth(), 7);
            QCOMPARE(view.stack().at(1).originX, 0);
            QCOMPARE(reports.messages.size(), 1);
            QVERIFY2(reports.messages[0].contains(QStringLiteral("broken.png")),
                     qPrintable(reports.messages[0]));
            QVERIFY(window->document().isModified());
            QCOMPARE(window->document().displayName(), QStringLiteral("Untitled"));
            quill::saveStackFile(window->layerView().stack(), path("two.lyr"));
            window->document().setClean({});
        }
        // The layers file is known by its content, whatever its name.
        QVERIFY(QFile::rename(path("two.lyr"), path("two.stack")));
        auto window = startedWindow({path("two.stack")});
        QVERIFY(window);
        QCOMPARE(window->layerView().stack().count(), 2);
        QCOMPARE(window->document().filePath(), path("two.stack"));
        QVERIFY(!window->document().isModified());
    }

    // A dropped picture becomes a new layer whose corner is at the picture point under the drop.
    // A dropped layers file replaces the stack only after the unsaved-changes question.
    void droppedFilesOpenAtTheDropPoint()
    {
        const QString base = writePicture("base.png", QSize(200, 150), Qt::white);
        const QString small = writePicture("small.png", QSize(10, 10), Qt::green);
        auto window = startedWindow({base});
        QVERIFY(window);
        LayerView& view = window->layerView();
        QTRY_VERIFY(!view.getBackBufferStale());
        const QPointF at = pictureAreaPoint(*window, 40, 25);
        dropFiles(*window, {small}, at);
        QTRY_COMPARE(view.stack().count(), 2);
        QCOMPARE(view.stack().at(1).getBitmap().getWidth(), 10);
        QCOMPARE(QStringLiteral("%1, %2").arg(view.stack().at(1).originX).arg(view.stack().at(1).originY),
                 picturePointText(*window, at));
        QCOMPARE(view.stack().at(1).originX, 40);

        {
            LayerView stack;
            buildTestStack(stack);
            quill::saveStackFile(stack.stack(), path("dropped.lyr"));
        }
        DialogDriver cancel;
        cancel.answer(QMessageBox::Cancel);
        dropFiles(*window, {path("dropped.lyr")}, at);
        QTRY_VERIFY(cancel.finished());
        QCOMPARE(view.stack().count(), 2);
        DialogDriver discard;
        discard.answer(QMessageBox::Discard);
        dropFiles(*window, {path("dropped.lyr")}, at);
        QTRY_VERIFY(discard.finished());
        QTRY_COMPARE(window->document().filePath(), path("dropped.lyr"));
        LayerView expected;
        buildTestStack(expected);
        QCOMPARE(stackDifference(view, expected), QString());
    }

    // Several pictures opened at once into an empty stack all lie inside the canvas, which grows
    // from the first picture (its own pixels unchanged, the rest transparent) to hold them; the view
    // shows the whole canvas, and one undo takes the whole opening back.
    void severalPicturesOpenedAtOnceAllLieInsideTheCanvas_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("command line") << false;
        QTest::newRow("drop") << true;
    }

    void severalPicturesOpenedAtOnceAllLieInsideTheCanvas()
    {
        QFETCH(bool, dropped);
        const QStringList files{writePicture("icon.png", QSize(8, 6), Qt::red),
                                writePicture("wide.png", QSize(900, 40), Qt::green),
                                writePicture("tall.png", QSize(30, 700), Qt::blue)};
        auto window = startedWindow(dropped ? QStringList{} : files);
        QVERIFY(window);
        LayerView& view = window->layerView();
        if (dropped) {
            dropFiles(*window, files, QPoint(300, 200));
            QTRY_COMPARE(view.stack().count(), 3);
        }
        QCOMPARE(view.stack().count(), 3);
        QCOMPARE(view.geometry().getPictureWidth(), 900);
        QCOMPARE(view.geometry().getPictureHeight(), 700);
        for (int i = 1; i < 3; ++i) {
            const quill::Layer& layer = view.stack().at(i);
            QVERIFY(layer.originX >= 0 && layer.originY >= 0);
            QVERIFY(layer.originX + layer.getWidth() <= 900 && layer.originY + layer.getHeight() <= 700);
        }
        const quill::Bitmap& canvas = view.stack().at(0).getBitmap();
        QCOMPARE(canvas.getPixelFormat(), quill::PixelFormat::Rgb24);
        QCOMPARE(canvas.getScanLine(5)[3 * 7 + 2], std::uint8_t(255));
        QCOMPARE(canvas.getAlphaChannelIfAny()->getScanLine(5)[7], std::uint8_t(255));
        QCOMPARE(canvas.getAlphaChannelIfAny()->getScanLine(5)[8], std::uint8_t(0));
        QCOMPARE(canvas.getAlphaChannelIfAny()->getScanLine(699)[899], std::uint8_t(0));
        // Fitted: the whole canvas in sight, never magnified.
        QVERIFY(view.geometry().getZoomX() <= 100.0);
        QVERIFY(900 * view.geometry().getZoomFactorX() <= view.geometry().getOuterWidth());
        QVERIFY(700 * view.geometry().getZoomFactorY() <= view.geometry().getOuterHeight());

        window->findChild<QAction*>(QStringLiteral("undoAction"))->trigger();
        QCOMPARE(view.stack().count(), 1);
        QVERIFY(view.getIsEmpty());
    }

    // Opened and saved files go to the front of the recent files; one that is gone is taken off
    // with a message when chosen.
    void recentFilesAreStoredAndPruned()
    {
        const QString a = writePicture("ra.png", QSize(5, 5), Qt::red);
        const QString b = writePicture("rb.png", QSize(6, 6), Qt::blue);
        auto window = startedWindow({a, b});
        QVERIFY(window);
        QCOMPARE(readRecentFiles(), (QStringList{b, a}));
        QCOMPARE(recentMenuFiles(*window), (QStringList{b, a}));

        QVERIFY(QFile::remove(a));
        DialogDriver told;
        told.answer(QMessageBox::Ok);
        recentFilesMenu(*window)->actions().at(1)->trigger();
        QTRY_VERIFY(told.finished());
        QCOMPARE(told.mismatches(), 0);
        QCOMPARE(readRecentFiles(), QStringList{b});
        QCOMPARE(recentMenuFiles(*window), QStringList{b});
        QCOMPARE(window->layerView().stack().count(), 2);

        // Choosing one that is there opens it as a new layer.
        recentFilesMenu(*window)->actions().at(0)->trigger();
        QCOMPARE(window->layerView().stack().count(), 3);
    }

    // Zoom keys, the zoom slider following them, the status bar, and Delete removing the layer.
    void shortcutsZoomAndRemoveTheLayer()
    {
        const QString picture = writePicture("keys.png", QSize(400, 300), Qt::gray);
        auto window = startedWindow({picture, picture});
        QVERIFY(window);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        LayerView& view = window->layerView();
        auto* slider = childOf<QSlider>(*window, "sliderZoom");
        struct Key {
            QKeySequence keys;
            double zoom;
        };
        for (const Key& key : {Key{QKeySequence(Qt::CTRL | Qt::Key_Equal), 150.0},
                               Key{QKeySequence(Qt::CTRL | Qt::Key_Minus), 100.0},
                               Key{QKeySequence(Qt::CTRL | Qt::Key_Minus), 67.0},
                               Key{QKeySequence(Qt::CTRL | Qt::Key_1), 100.0}}) {
            QTest::keySequence(window.get(), key.keys);
            QCOMPARE(view.geometry().getZoomX(), key.zoom);
            QCOMPARE(slider->value(), int(key.zoom));
            QCOMPARE(statusText(*window, "statusZoom"), QStringLiteral("%1 %").arg(key.zoom));
        }
        QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_0));
        QVERIFY(view.geometry().getPictureWidth() * view.geometry().getZoomFactorX() <=
                view.geometry().getOuterWidth());
        QVERIFY(view.geometry().getPictureHeight() * view.geometry().getZoomFactorY() <=
                view.geometry().getOuterHeight());
        QVERIFY(view.geometry().getPictureWidth() * (view.geometry().getZoomX() + 1) / 100 >
                    view.geometry().getOuterWidth() ||
                view.geometry().getPictureHeight() * (view.geometry().getZoomY() + 1) / 100 >
                    view.geometry().getOuterHeight());

        QCOMPARE(statusText(*window, "statusSize"), QStringLiteral("400 × 300"));
        QCOMPARE(statusText(*window, "statusLayer"), QStringLiteral("Layer 1"));
        QTest::keyClick(window.get(), Qt::Key_Delete);
        QCOMPARE(view.stack().count(), 1);
        QCOMPARE(statusText(*window, "statusLayer"), QStringLiteral("Layer 0"));
    }

    // A thumbnail is drawn from a picture rendered at the screen's device pixel ratio: a one-pixel
    // checkerboard the size of the thumbnail keeps pure black and white on any screen scale.
    void thumbnailsAreCrispAtTheScreensRatio()
    {
        QImage checker(96, 72, QImage::Format_RGB32);
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < 96; ++x)
                checker.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        QVERIFY(checker.save(path("checker.png")));
        auto window = startedWindow({path("checker.png")});
        QVERIFY(window);
        auto* grid = childOf<QListWidget>(*window, "thumbnailGrid");
        QTRY_COMPARE(grid->count(), 1);
        const double ratio = grid->devicePixelRatioF();
        const QImage shown = grid->item(0)->icon().pixmap(grid->iconSize(), ratio).toImage();
        QCOMPARE(shown.size(), QSize(96, 72) * ratio);
        int blurred = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                blurred += qRed(shown.pixel(x, y)) % 255 != 0;
        QCOMPARE(blurred, 0);
    }

    // Ctrl with the wheel zooms around the pointer; the wheel alone scrolls; the middle button drags
    // the picture; the status bar follows the pointer in picture pixels.
    void wheelZoomMiddleDragAndPointerPosition()
    {
        const QString picture = writePicture("wide.png", QSize(600, 500), Qt::gray);
        auto window = startedWindow({picture});
        QVERIFY(window);
        LayerView& view = window->layerView();
        QWidget* widget = window->layerViewWidget();
        QTRY_VERIFY(!view.getBackBufferStale());
        // Near the middle, so the zoomed picture can still be scrolled to keep the point in place.
        const QPoint pointer = pictureAreaPoint(*window, 320, 270).toPoint();
        QTest::mouseMove(widget, pointer);
        QTRY_COMPARE(statusText(*window, "statusPointer"), picturePointText(*window, pointer));
        const quill::IntPoint client = window->layerViewWidget()->clientPoint(pointer);
        const QPoint before(view.geometry().xScr2Bmp(client.x), view.geometry().yScr2Bmp(client.y));

        // Eight notches: 400 %, where the picture is larger than the view on a scaled screen too,
        // so the point can be kept in place.
        QWheelEvent zoomWheel(pointer, widget->mapToGlobal(pointer), {}, QPoint(0, 960), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &zoomWheel);
        QCOMPARE(view.geometry().getZoomX(), 400.0);
        QTRY_VERIFY(!view.getBackBufferStale());
        QVERIFY(std::abs(view.geometry().xScr2Bmp(client.x) - before.x()) <= 1);
        QVERIFY(std::abs(view.geometry().yScr2Bmp(client.y) - before.y()) <= 1);

        const QPoint scrolled(view.geometry().getViewX(), view.geometry().getViewY());
        QWheelEvent plainWheel(pointer, widget->mapToGlobal(pointer), {}, QPoint(0, -120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &plainWheel);
        QCOMPARE(view.geometry().getZoomX(), 400.0);
        QVERIFY(view.geometry().getViewY() > scrolled.y());

        const QPoint start(view.geometry().getViewX(), view.geometry().getViewY());
        // The picture follows the pointer: dragging it right and down shows more of the top left.
        QTest::mousePress(widget, Qt::MiddleButton, {}, QPoint(170, 180));
        QMouseEvent drag(QEvent::MouseMove, QPointF(200, 200), widget->mapToGlobal(QPointF(200, 200)),
                         Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &drag);
        QTest::mouseRelease(widget, Qt::MiddleButton, {}, QPoint(200, 200));
        const quill::IntPoint from = window->layerViewWidget()->clientPoint(QPointF(170, 180));
        const quill::IntPoint to = window->layerViewWidget()->clientPoint(QPointF(200, 200));
        QCOMPARE(QPoint(view.geometry().getViewX(), view.geometry().getViewY()),
                 start - QPoint(to.x - from.x, to.y - from.y));
        QCOMPARE(view.stack().at(0).originX, 0); // the layer stays; only the view moved
    }
};

int main(int argc, char** argv)
{
    return runWindowTest<MainWindowConventionsTest>(argc, argv);
}

#include "MainWindowConventions_qtest.moc"
