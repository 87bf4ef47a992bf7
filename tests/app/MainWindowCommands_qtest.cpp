/*
 * Drives the file and edit commands of a main window through its menus, with a DialogDriver
 * scripting the answer to each dialog they open. Each test starts a fresh shown window and waits
 * until its view is blank. It then triggers a menu item through run, which waits for the script to
 * finish and demands no mismatches. Errors go to a collecting reporter set in init, so tests check
 * how many were reported and what they name. Pictures and saved files live in a temporary folder.
 */
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenuBar>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include "app/Application.h"
#include "app/DialogDriver.h"
#include "app/MainWindow.h"
#include "app/MergedSaveDialog.h"
#include "app/SaveOptionsDialog.h"
#include "app/WindowTestMain.h"
#include "app/WindowTestSupport.h"
#include "pixels/Bitmap.h"

using quill::Bitmap;
using quill::LayerView;
using quill::MainWindow;
using quill::PixelFormat;

using windowtest::menuItem;
using windowtest::programStore;

namespace {

// A 5 x 4 picture of one colour.
QImage testImage(QColor colour = QColor(10, 120, 230))
{
    // The default colour is opaque; the open tests expect this picture to load as a 5 pixel wide
    // Rgb24 layer.
    QImage image(5, 4, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

// The "&File" and "&Edit" commands, driven through the menus with their dialogs answered.
class MainWindowCommandsTest : public QObject {
    Q_OBJECT

  private:
    // Holds every picture and saved file of the tests; the folder and its contents go away with
    // the test object.
    QTemporaryDir dir_;
    // Messages collected by the error reporter set in init; cleared before each test.
    QStringList reports_;

    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    // The running application as its own type, so tests can swap its error reporter.
    static quill::Application* app() { return qobject_cast<quill::Application*>(QCoreApplication::instance()); }

    // A shown main window whose activation has blanked the view.
    std::unique_ptr<MainWindow> activeWindow()
    {
        auto window = std::make_unique<MainWindow>();
        window->show();
        // Both waits process events, and the second gives the activation up to 5 s to blank the
        // view. A null result lets the caller fail with QVERIFY.
        if (!QTest::qWaitForWindowExposed(window.get()) ||
            !QTest::qWaitFor([&] { return window->layerView().getIsEmpty(); }, 5000))
            return nullptr;
        return window;
    }

    // Triggers the menu item and waits until every scripted dialog was answered.
    void run(MainWindow& window, const QString& item, DialogDriver& driver)
    {
        // A missing item fails with the item's text. These macros return only from run, but the
        // failure still counts for the calling test.
        QAction* action = menuItem(window.menuBar(), item);
        QVERIFY2(action, qPrintable(item));
        action->trigger();
        // Waits, processing events, until every scripted step was used; a dialog that did not
        // match the script counts as a mismatch.
        QTRY_VERIFY_WITH_TIMEOUT(driver.finished(), 5000);
        QCOMPARE(driver.mismatches(), 0);
    }

    // QImage picks the file format from the file ending.
    void writePicture(const char* name, const QImage& image) { QVERIFY(image.save(path(name))); }

    // A started window whose layer 0 shows first.png (5 x 4), opened through the menu.
    std::unique_ptr<MainWindow> windowShowingFirstPicture()
    {
        writePicture("first.png", testImage());
        auto window = activeWindow();
        if (!window)
            return nullptr;
        DialogDriver open;
        // Right after start, Open asks no question, so choosing the file is the whole script.
        open.chooseFile(path("first.png"));
        run(*window, QStringLiteral("&Open..."), open);
        return window;
    }

  private slots:
    void init()
    {
        reports_.clear();
        // Reports are collected instead of shown, so tests can count them without a dialog
        // blocking.
        app()->setErrorReporter([this](const QString& message) { reports_ << message; });
    }
    // An empty reporter undoes the one set in init.
    void cleanup() { app()->setErrorReporter({}); }

    void openRightAfterStartLoadsIntoLayerZeroWithoutAsking()
    {
        writePicture("first.png", testImage());
        auto window = activeWindow();
        QVERIFY(window);
        DialogDriver driver;
        driver.chooseFile(path("first.png"));
        run(*window, QStringLiteral("&Open..."), driver);
        LayerView& view = window->layerView();
        // The one dialog seen is the file dialog: with the view blank, Open asks no "Add a layer?"
        // question.
        QCOMPARE(driver.dialogsSeen(), 1);
        QCOMPARE(view.stack().count(), 1);
        QCOMPARE(view.getWorkBitmap().getWidth(), 5);
        // The opaque ARGB32 file is expected to load as a 24-bit layer.
        QCOMPARE(view.getWorkBitmap().getPixelFormat(), PixelFormat::Rgb24);
        QVERIFY(reports_.isEmpty());
    }

    void openAnsweredYesThenCancelledLeavesOneMoreLayer()
    {
        auto window = windowShowingFirstPicture();
        QVERIFY(window);
        DialogDriver driver;
        // Yes adds the layer before the file is asked for. Cancelling the file dialog therefore
        // still leaves the new layer, current at index 1.
        driver.answer(QMessageBox::Yes).cancel<QFileDialog>();
        run(*window, QStringLiteral("&Open..."), driver);
        QCOMPARE(window->layerView().stack().count(), 2);
        QCOMPARE(window->layerView().stack().current(), 1);
        QVERIFY(reports_.isEmpty());
    }

    void openAnsweredNoLoadsIntoTheCurrentLayer()
    {
        writePicture("second.png", QImage(9, 3, QImage::Format_RGB32));
        auto window = windowShowingFirstPicture();
        QVERIFY(window);
        DialogDriver driver;
        // No keeps one layer, and the 9 x 3 picture replaces layer 0.
        driver.answer(QMessageBox::No).chooseFile(path("second.png"));
        run(*window, QStringLiteral("&Open..."), driver);
        QCOMPARE(window->layerView().stack().count(), 1);
        QCOMPARE(window->layerView().getWorkBitmap().getWidth(), 9);
    }

    // Escape on "Add a layer?" cancels the command: no file is asked for and the stack stays.
    void openDismissedWithEscapeChangesNothing()
    {
        auto window = windowShowingFirstPicture();
        QVERIFY(window);
        DialogDriver driver;
        driver.pressOnMessageBox(Qt::Key_Escape);
        run(*window, QStringLiteral("&Open..."), driver);
        QTest::qWait(300); // a file dialog opening now would be seen (and count as a mismatch)
        QCOMPARE(driver.dialogsSeen(), 1);
        QCOMPARE(driver.mismatches(), 0);
        const LayerView& view = window->layerView();
        QCOMPARE(view.stack().count(), 1);
        // Layer 0 keeps the 5 x 4 picture from first.png.
        QCOMPARE(view.stack().at(0).getBitmap().getWidth(), 5);
        QCOMPARE(view.stack().at(0).getBitmap().getHeight(), 4);
        QVERIFY(reports_.isEmpty());
    }

    void unreadableFileLeavesTheLayerAndSaysWhy()
    {
        // A file with a picture ending but text inside, so reading it fails.
        QFile notes(path("notes.png"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture");
        notes.close();
        auto window = windowShowingFirstPicture();
        QVERIFY(window);
        DialogDriver driver;
        driver.answer(QMessageBox::No).chooseFile(path("notes.png"));
        run(*window, QStringLiteral("&Open..."), driver);
        // The failed read keeps layer 0 at 5 pixels wide. It gives exactly one report, which must
        // name the file and contain the text checked.
        QCOMPARE(window->layerView().getWorkBitmap().getWidth(), 5);
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(reports_[0].contains(QStringLiteral("notes.png")) && reports_[0].contains(QStringLiteral("not a picture")),
                 qPrintable(reports_[0]));
    }

    // The merged picture keeps its coverage as alpha where the format holds it (colours as
    // merged); elsewhere each channel c with alpha a is written as round(c * a / 255), so opaque
    // pixels keep their colours exactly and transparent ones are black.
    void saveMergedKeepsAlphaWhereTheFormatHoldsIt()
    {
        const struct {
            const char* file;
            bool alpha;
        } cases[] = {{"merged.png", true}, {"merged.tif", true}, {"merged.bmp", false}};
        for (const auto& c : cases) {
            auto window = activeWindow();
            QVERIFY(window);
            Bitmap& picture = window->layerView().getWorkBitmap();
            picture.allocate(3, 1, PixelFormat::Rgb24);
            picture.fill(0xC9C9C9); // 201 in every channel
            // Pixel 0 is half covered and pixel 1 fully transparent; pixel 2 keeps the alpha it
            // was allocated with.
            picture.setAlpha(0, 0, 128);
            picture.setAlpha(1, 0, 0);
            DialogDriver driver;
            driver.chooseFile(path(c.file));
            // The options dialog is scripted only for the alpha formats; an unexpected one would
            // count as a mismatch in run.
            if (c.alpha)
                driver.accept<quill::SaveOptionsDialog>();
            run(*window, QStringLiteral("Save merged layers..."), driver);
            QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(QLatin1Char('\n'))));
            const QImage file(path(c.file));
            QCOMPARE(file.hasAlphaChannel(), c.alpha);
            const QImage saved = file.convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(saved.size(), QSize(3, 1));
            if (c.alpha) {
                QCOMPARE(saved.pixel(0, 0), qRgba(201, 201, 201, 128));
                QCOMPARE(qAlpha(saved.pixel(1, 0)), 0);
            } else {
                QCOMPARE(saved.pixel(0, 0), qRgb(101, 101, 101)); // 100.9; floor(201 * 128 / 256) = 100
                QCOMPARE(saved.pixel(1, 0), qRgb(0, 0, 0));
            }
            // Pixel 2 must keep 201 in every channel in every format.
            QCOMPARE(saved.pixel(2, 0), qRgb(201, 201, 201));
        }
    }

    // "Leave hidden layers out" starts as the user last left it (unticked at first) and decides
    // whether a hidden layer goes into the merged picture.
    void saveMergedLeavesHiddenLayersOutWhenTicked()
    {
        // Nothing is stored yet, so the option starts unticked.
        QCOMPARE(quill::leavesHiddenLayersOut(), false);
        for (const bool leaveOut : {true, false}) {
            // The choice is remembered before the window opens, so the save starts with the box as
            // this loop pass sets it.
            quill::rememberLeavingHiddenLayersOut(leaveOut);
            auto window = activeWindow();
            QVERIFY(window);
            LayerView& view = window->layerView();
            view.getWorkBitmap().allocate(2, 1, PixelFormat::Rgb24);
            view.getWorkBitmap().fill(0xFFFFFF);
            // layersAdd makes the new layer current, so the next three lines make layer 1 a hidden
            // red pixel at (0, 0).
            view.layersAdd();
            view.getWorkBitmap().allocate(1, 1, PixelFormat::Rgb24);
            view.getWorkBitmap().fill(double(quill::makeColor(255, 0, 0)));
            view.stack().currentLayer().visible = false;
            const char* file = leaveOut ? "hidden-left-out.bmp" : "hidden-merged.bmp";
            DialogDriver driver;
            driver.chooseFile(path(file));
            run(*window, QStringLiteral("Save merged layers..."), driver);
            QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(QLatin1Char('\n'))));
            const QImage saved = QImage(path(file)).convertToFormat(QImage::Format_RGB32);
            // Pixel (0, 0) shows the white layer 0 when hidden layers are left out, and the red
            // layer when they are merged.
            QCOMPARE(saved.pixel(0, 0), leaveOut ? qRgb(255, 255, 255) : qRgb(255, 0, 0));
            // The save leaves the stored choice as it was.
            QCOMPARE(quill::leavesHiddenLayersOut(), leaveOut);
        }
    }

    void cancelledOptionsWriteNothing()
    {
        auto window = activeWindow();
        QVERIFY(window);
        window->layerView().getWorkBitmap().allocate(4, 4, PixelFormat::Rgb24);
        DialogDriver driver;
        // A JPEG save asks for options; cancelling them must leave no file and no report.
        driver.chooseFile(path("never.jpg")).cancel<quill::SaveOptionsDialog>();
        run(*window, QStringLiteral("&Save..."), driver);
        QVERIFY(!QFile::exists(path("never.jpg")));
        QVERIFY(reports_.isEmpty());
    }

    void saveToMissingFolderSaysWhy()
    {
        auto window = activeWindow();
        QVERIFY(window);
        window->layerView().getWorkBitmap().allocate(4, 4, PixelFormat::Rgb24);
        DialogDriver driver;
        // The folder does not exist, so writing fails and the one report must name the path.
        driver.chooseFile(path("missing/out.bmp"));
        run(*window, QStringLiteral("&Save..."), driver);
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(reports_[0].contains(QStringLiteral("missing/out.bmp")), qPrintable(reports_[0]));
    }

    void saveAllLayersWritesPngBlocksAndReadsBack()
    {
        auto window = activeWindow();
        QVERIFY(window);
        LayerView& view = window->layerView();
        view.getWorkBitmap().allocate(6, 3, PixelFormat::Rgb24);
        view.getWorkBitmap().fill(0x102030);
        view.layersAdd();
        view.getWorkBitmap().allocate(2, 2, PixelFormat::Rgb24);
        view.getWorkBitmap().fill(0x405060);
        view.getWorkBitmap().setAlpha(1, 1, 77);
        // The offset and transparency of layer 1 are checked after the file is read back.
        view.stack().currentLayer().originX = 3;
        view.stack().currentLayer().transparency = 99;
        DialogDriver save;
        save.chooseFile(path("stack.lyr"));
        run(*window, QStringLiteral("Save all layers"), save);
        QFile file(path("stack.lyr"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Reads the first 25 bytes and copies the 32-bit field at offset 17 in host byte order.
        // memcpy avoids an unaligned read, and the field must equal 8.
        const QByteArray header = file.read(25);
        std::int32_t codec = 0;
        std::memcpy(&codec, header.constData() + 17, 4);
        QCOMPARE(codec, 8);

        // A second, fresh window loads the file, so nothing carries over from the first.
        auto second = activeWindow();
        QVERIFY(second);
        DialogDriver load;
        load.chooseFile(path("stack.lyr"));
        run(*second, QStringLiteral("Load all layers..."), load);
        QVERIFY(reports_.isEmpty());
        LayerView& loaded = second->layerView();
        QCOMPARE(loaded.stack().count(), 2);
        QCOMPARE(loaded.stack().at(1).originX, 3);
        QCOMPARE(loaded.stack().at(1).transparency, 99);
        // Both layers must match pixel for pixel, and layer 1 must keep its alpha of 77 at (1, 1).
        for (int i = 0; i < 2; ++i)
            QVERIFY(windowtest::samePixels(view.stack().at(i).getBitmap(), loaded.stack().at(i).getBitmap()));
        QCOMPARE(loaded.stack().at(1).getBitmap().getAlpha(1, 1), 77);
    }

    void openRasterGoesThroughTheLayersDialogsAndOpen()
    {
        auto window = activeWindow();
        QVERIFY(window);
        LayerView& view = window->layerView();
        view.getWorkBitmap().allocate(6, 3, PixelFormat::Rgb24);
        view.getWorkBitmap().fill(0x102030);
        view.layersAdd();
        // Layer 1 gets Overlay, which is checked after each load.
        view.stack().currentLayer().operation = quill::BlendOp::Overlay;
        DialogDriver save;
        save.chooseFile(path("stack.ora"));
        run(*window, QStringLiteral("Save all layers"), save);
        QVERIFY(reports_.isEmpty());
        // The same file is loaded once with each command, each time into a new window; both loads
        // must give two layers.
        for (const QString& item : {QStringLiteral("Load all layers..."), QStringLiteral("&Open...")}) {
            auto other = activeWindow();
            QVERIFY(other);
            DialogDriver load;
            load.chooseFile(path("stack.ora"));
            run(*other, item, load);
            QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(QLatin1Char('\n'))));
            QCOMPARE(other->layerView().stack().count(), 2);
            QCOMPARE(other->layerView().stack().at(1).operation, quill::BlendOp::Overlay);
            QVERIFY(windowtest::samePixels(view.stack().at(0).getBitmap(),
                                           other->layerView().stack().at(0).getBitmap()));
        }
    }

    void copyThenPasteKeepsThePictureAndAlphaExactly()
    {
        auto window = activeWindow();
        QVERIFY(window);
        LayerView& view = window->layerView();
        Bitmap& source = view.getWorkBitmap();
        source.allocate(7, 5, PixelFormat::Rgb24);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 21; ++x)
                source.getScanLine(y)[x] = std::uint8_t(x * 11 + y);
        for (int x = 0; x < 7; ++x)
            source.setAlpha(x, 2, x * 40);
        // An empty script, since Copy and Paste open no dialog.
        DialogDriver none;
        run(*window, QStringLiteral("Copy"), none);
        // Paste goes into the new current layer, which is then compared with layer 0.
        view.layersAdd();
        run(*window, QStringLiteral("Paste"), none);
        const Bitmap& pasted = view.getWorkBitmap();
        QVERIFY(windowtest::samePixels(view.stack().at(0).getBitmap(), pasted));
        QVERIFY(windowtest::samePixels(*view.stack().at(0).getBitmap().getAlphaChannelIfAny(),
                                       *pasted.getAlphaChannelIfAny()));
    }

    void pasteTakesPngFromOtherPrograms()
    {
        auto window = activeWindow();
        QVERIFY(window);
        // Alpha 200 checks that alpha survives the PNG on the clipboard.
        QImage image = testImage(QColor(1, 2, 3, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The clipboard takes ownership of the mime data, so it is not deleted here.
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(data);
        DialogDriver none;
        run(*window, QStringLiteral("Paste"), none);
        Bitmap& pasted = window->layerView().getWorkBitmap();
        QCOMPARE(pasted.getWidth(), 5);
        QCOMPARE(pasted.getAlpha(4, 3), 200);
        // 3 is the blue of the colour (1, 2, 3).
        QCOMPARE(pasted.getScanLine(0)[0], std::uint8_t(3)); // blue comes first

        // Text alone holds no picture, so Paste is expected to leave the layer as it was.
        QGuiApplication::clipboard()->setText(QStringLiteral("no picture"));
        run(*window, QStringLiteral("Paste"), none);
        // pasted still refers to the work bitmap, so an unchanged width shows the paste did
        // nothing.
        QCOMPARE(pasted.getWidth(), 5);
    }
};

int main(int argc, char** argv)
{
    return runWindowTest<MainWindowCommandsTest>(argc, argv);
}

#include "MainWindowCommands_qtest.moc"
