// The window follows the changes of its stack: a command changes the stack, and the thumbnails,
// the panel and the document's modified mark follow from the stack's notification once the
// command's turn of the event loop is over.

#include <functional>

#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "app/DialogDriver.h"
#include "app/LayerThumbnail.h"
#include "app/ModalDialogs.h"
#include "app/WindowTestMain.h"
#include "app/WindowTestSupport.h"
#include "document/Document.h"
#include "processing/NumberField.h"
#include "processing/PreviewDialog.h"
#include "processing/PreviewPageWidget.h"

using namespace windowtest;
using quill::LayerView;
using quill::MainWindow;

namespace {

using Action = std::function<void(MainWindow&)>;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QListWidget* grid(MainWindow& window)
{
    return childOf<QListWidget>(window, "thumbnailGrid");
}

QImage shownThumbnail(const QListWidgetItem& item)
{
    const QIcon icon = item.icon();
    return icon.pixmap(icon.availableSizes().value(0)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The item of the layer shows the layer's picture as it is now.
bool thumbnailShowsPicture(MainWindow& window, int index)
{
    const QListWidgetItem* item = grid(window)->item(index);
    if (!item)
        return false;
    const QImage expected = QPixmap::fromImage(quill::makeLayerThumbnail(
                                                   window.layerView().stack().at(index).getBitmap(),
                                                   grid(window)->iconSize()))
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
    return shownThumbnail(*item) == expected;
}

// A copy of a layer's picture, to tell whether a command changed it.
std::unique_ptr<quill::Bitmap> pictureOf(const LayerView& view, int index)
{
    auto copy = std::make_unique<quill::Bitmap>();
    copy->assign(view.stack().at(index).getBitmap());
    return copy;
}

// The test stack (two patterned layers, the top one current, with a dark edge a filter moves),
// listed, the document clean.
std::unique_ptr<MainWindow> windowWithStack()
{
    auto window = startedWindow();
    if (!window)
        return nullptr;
    buildTestStack(window->layerView());
    window->layerView().stack().at(1).getBitmap().fillRect(0, 0, 3, 4, 0);
    QCoreApplication::processEvents();
    window->document().setClean({});
    return window;
}

// Runs `handle` on the preview dialog once `open` shows it.
void withPreview(const std::function<void()>& open, const std::function<void(quill::PreviewDialog&)>& handle)
{
    answerModal(QStringLiteral("previewDialog"),
                [&](QDialog& dialog) { handle(static_cast<quill::PreviewDialog&>(dialog)); });
    open();
}

void pressOk(quill::PreviewDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

void negative(MainWindow& window)
{
    trigger(window, "Negative image");
}

// The morph page's default (erosion by one pixel) on the current layer.
void morph(MainWindow& window)
{
    withPreview([&] { trigger(window, "Effects ..."); },
                [](quill::PreviewDialog& dialog) {
                    dialog.setCurrentPage(quill::PreviewPage::Morph);
                    pressOk(dialog);
                });
}

void undo(MainWindow& window)
{
    window.findChild<QAction*>(QStringLiteral("undoAction"))->trigger();
}

} // namespace

class MainWindowRefreshTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        QVERIFY(folder().isValid());
        QImage picture(13, 6, QImage::Format_RGB32);
        picture.fill(QColor(20, 120, 220));
        picture.setPixelColor(2, 3, QColor(200, 10, 30));
        QVERIFY(picture.save(folder().filePath(QStringLiteral("picture.png"))));
    }

    // A filter changes the current layer's picture in place; its thumbnail follows from the stack's
    // notification, alone: the other items, and the list itself, stay as they were.
    void filterRefreshesTheChangedLayersThumbnail()
    {
        auto window = windowWithStack();
        QVERIFY(window);
        QListWidget* list = grid(*window);
        const QListWidgetItem* items[] = {list->item(0), list->item(1)};
        const qint64 otherIcon = list->item(0)->icon().cacheKey();

        for (const Action& filter : {Action(negative), Action(morph)}) {
            const QImage before = shownThumbnail(*list->item(1));
            filter(*window);
            QCoreApplication::processEvents();
            QCOMPARE(list->item(0), items[0]);
            QCOMPARE(list->item(1), items[1]);
            QVERIFY(shownThumbnail(*list->item(1)) != before);
            QVERIFY(thumbnailShowsPicture(*window, 1));
            QCOMPARE(list->item(0)->icon().cacheKey(), otherIcon);
        }
    }

    // After each command that changes a layer's picture, every thumbnail shows its layer's picture.
    void thumbnailsMatchPicturesAfterEachCommand_data()
    {
        QTest::addColumn<Action>("prepare");
        QTest::addColumn<Action>("command");
        const Action nothing = [](MainWindow&) {};
        QTest::newRow("negative") << nothing << Action(negative);
        QTest::newRow("filter") << nothing << Action(morph);
        QTest::newRow("rotate") << nothing << Action([](MainWindow& w) {
            withPreview([&] { childOf<QPushButton>(w, "buttonRot")->click(); },
                        [](quill::PreviewDialog& dialog) {
                            dialog.page(quill::PreviewPage::Rotate)->findChild<quill::NumberField*>()->setValue(90);
                            pressOk(dialog);
                        });
        });
        QTest::newRow("paste") << nothing << Action([](MainWindow& w) {
            QImage image(6, 11, QImage::Format_RGB32);
            image.fill(QColor(250, 200, 10));
            QGuiApplication::clipboard()->setImage(image);
            trigger(w, "Paste");
        });
        QTest::newRow("undo") << Action(negative) << Action(undo);
        QTest::newRow("redo") << Action([](MainWindow& w) {
            negative(w);
            undo(w);
        }) << Action([](MainWindow& w) { w.findChild<QAction*>(QStringLiteral("redoAction"))->trigger(); });
        QTest::newRow("mask") << nothing << Action([](MainWindow& w) {
            childOf<QCheckBox>(w, "checkBoxMask")->click();
        });
        QTest::newRow("open into the layer") << nothing << Action([](MainWindow& w) {
            DialogDriver driver;
            driver.answer(QMessageBox::No).chooseFile(folder().filePath(QStringLiteral("picture.png")));
            trigger(w, "&Open...");
            QVERIFY(QTest::qWaitFor([&] { return driver.finished(); }, 5000));
        });
    }

    void thumbnailsMatchPicturesAfterEachCommand()
    {
        QFETCH(Action, prepare);
        QFETCH(Action, command);
        ReportCollector reports;
        auto window = windowWithStack();
        QVERIFY(window);
        LayerView& view = window->layerView();
        prepare(*window);
        QCoreApplication::processEvents();
        const auto before = pictureOf(view, 1);

        command(*window);
        QCoreApplication::processEvents();
        QVERIFY2(reports.messages.isEmpty(), qPrintable(reports.messages.join('\n')));
        QCOMPARE(view.stack().count(), 2);
        QVERIFY(!samePixels(*before, view.stack().at(1).getBitmap()));
        QCOMPARE(grid(*window)->count(), 2);
        QVERIFY(thumbnailShowsPicture(*window, 0));
        QVERIFY(thumbnailShowsPicture(*window, 1));
    }

    // A change that reaches the stack outside every command still changes the document; making
    // another layer current does not.
    void changeOutsideEveryCommandMarksTheDocument()
    {
        auto window = windowWithStack();
        QVERIFY(window);
        LayerView& view = window->layerView();
        view.setLayersCurrent(0);
        QCoreApplication::processEvents();
        QVERIFY(!window->document().isModified());

        view.stack().at(1).transparency = 20;
        view.layerChanged(1, quill::StackChange::Kind::Properties);
        QVERIFY(window->document().isModified());
        QVERIFY(window->isWindowModified());
        // The panel shows the current layer, not the changed one.
        QCoreApplication::processEvents();
        QCOMPARE(childOf<QSlider>(*window, "sliderTransp")->value(), view.stack().at(0).transparency);
    }
};

int main(int argc, char** argv)
{
    // The suggestions dialog would otherwise wait for an answer when a window closes.
    return runWindowTest<MainWindowRefreshTest>(argc, argv, [] {
        programStore().setValue(QStringLiteral("Options/ShowSuggestions"), QStringLiteral("0"));
    });
}

#include "MainWindowRefresh_qtest.moc"
