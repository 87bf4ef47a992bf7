// Long work in the real main window: filters, loads and saves run on a worker behind a progress
// dialog (the size above which they do is lowered to nothing here), Cancel leaves layer, stack and
// file as they were, and input meanwhile is dropped rather than acted on later.

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <memory>

#include "app/BackgroundTask.h"
#include "app/DialogDriver.h"
#include "app/MainWindow.h"
#include "app/ModalDialogs.h"
#include "app/WindowTestMain.h"
#include "app/WindowTestSupport.h"
#include "document/EditHistory.h"
#include "pixels/Bitmap.h"
#include "pixels/ParallelBands.h"
#include "processing/NumberField.h"
#include "processing/PreviewDialog.h"
#include "processing/PreviewPageWidget.h"

using quill::Bitmap;
using quill::LayerView;
using quill::MainWindow;
using quill::PixelFormat;
using quill::PreviewPage;

namespace {

// Runs `act` on the window's progress dialog as soon as one exists, before the work could be
// seen to finish; the poll stops with the test's scope.
struct WhenProgressShows {
    QTimer poll;
    bool acted = false;

    WhenProgressShows(MainWindow& window, std::function<void(QProgressDialog&)> act)
    {
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [this, &window, act = std::move(act)] {
            auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("backgroundProgress"));
            if (!progress || acted)
                return;
            acted = true;
            poll.stop();
            act(*progress);
        });
        poll.start();
    }
};

void clickCancel(QProgressDialog& progress)
{
    progress.findChild<QPushButton*>()->click();
}

// A picture of a pattern every filter changes, large enough for several row bands.
void fillPattern(Bitmap& picture)
{
    picture.allocate(160, 120, PixelFormat::Rgb24);
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth() * 3; ++x)
            picture.getScanLine(y)[x] = std::uint8_t((x * 7) ^ (y * 13));
}

std::unique_ptr<Bitmap> copyOf(const Bitmap& picture)
{
    auto copy = std::make_unique<Bitmap>();
    copy->assign(picture);
    return copy;
}

QStringList partialFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".*part*")}, QDir::Files | QDir::Hidden);
}

} // namespace

class BackgroundWorkTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    const qint64 usualWorkBytes_ = quill::backgroundWorkBytes();
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

  private slots:
    void init() { quill::setBackgroundWorkBytes(0); }
    void cleanup() { quill::setBackgroundWorkBytes(usualWorkBytes_); }

    void cancelledFilterLeavesTheLayerAndTheHistory()
    {
        windowtest::ReportCollector reports;
        auto window = windowtest::startedWindow();
        QVERIFY(window);
        fillPattern(window->layerView().getWorkBitmap());
        const auto before = copyOf(window->layerView().getWorkBitmap());
        const int steps = window->editHistory().undoStack().count();

        WhenProgressShows cancel(*window, clickCancel);
        windowtest::trigger(*window, "Negative image");
        QVERIFY(cancel.acted);
        QVERIFY(windowtest::samePixels(window->layerView().getWorkBitmap(), *before));
        QCOMPARE(window->editHistory().undoStack().count(), steps);
        QVERIFY2(reports.messages.isEmpty(), qPrintable(reports.messages.join('\n')));
    }

    // The progress dialog is kept for the next work: a Cancel does not carry over to it, and a work
    // that ends before the dialog would show leaves it hidden for good.
    void theKeptProgressDialogStartsEachWorkAfresh()
    {
        auto window = windowtest::startedWindow();
        QVERIFY(window);
        fillPattern(window->layerView().getWorkBitmap());
        const auto before = copyOf(window->layerView().getWorkBitmap());
        {
            WhenProgressShows cancel(*window, clickCancel);
            windowtest::trigger(*window, "Negative image");
            QVERIFY(cancel.acted);
        }
        windowtest::trigger(*window, "Negative image");
        QVERIFY(!windowtest::samePixels(window->layerView().getWorkBitmap(), *before));
        const auto* progress = window->findChild<QProgressDialog*>(QStringLiteral("backgroundProgress"));
        QVERIFY(progress);
        QTest::qWait(400);
        QVERIFY(!progress->isVisible());
    }

    // Cancel stops the filter's worker at its next band of rows instead of leaving it to run on.
    void cancelledFilterStopsItsWorker()
    {
        auto window = windowtest::startedWindow();
        QVERIFY(window);
        Bitmap& picture = window->layerView().getWorkBitmap();
        picture.allocate(1600, 1200, PixelFormat::Rgb24);
        picture.fill(0x204060);
        const auto before = copyOf(picture);
        const QPointer<QTimer> answer = answerModal(QStringLiteral("previewDialog"), [](QDialog& dialog) {
            static_cast<quill::PreviewDialog&>(dialog).setCurrentPage(PreviewPage::Wave);
            dialog.accept();
        });
        WhenProgressShows cancel(*window, clickCancel);
        windowtest::trigger(*window, "Effects ...");
        delete answer;
        QVERIFY(cancel.acted);
        QVERIFY(windowtest::samePixels(window->layerView().getWorkBitmap(), *before));
        QTRY_COMPARE(quill::unfinishedCancelledWork(), 0);
    }

    void inputDuringWorkIsDroppedNotQueued()
    {
        auto window = windowtest::startedWindow();
        QVERIFY(window);
        fillPattern(window->layerView().getWorkBitmap());
        const auto before = copyOf(window->layerView().getWorkBitmap());
        const int steps = window->editHistory().undoStack().count();
        windowtest::trigger(*window, "Negative image");

        // Undo pressed while the second one runs would take the first one back.
        WhenProgressShows press(*window, [&](QProgressDialog&) {
            QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
            QTest::mouseClick(window->layerViewWidget(), Qt::LeftButton);
        });
        windowtest::trigger(*window, "Negative image");
        QVERIFY(press.acted);
        QTest::qWait(50);
        QCOMPARE(window->editHistory().undoStack().count(), steps + 2);
        QVERIFY(windowtest::samePixels(window->layerView().getWorkBitmap(), *before));
    }

    // The same filter on one and on two threads, on the worker, gives the same bytes.
    void filtersGiveTheSamePictureOnOneAndTwoThreads()
    {
        const struct {
            const char* menu;
            PreviewPage page;
        } cases[] = {{"Color Adjust ...", PreviewPage::Fft},
                     {"Effects ...", PreviewPage::Wave},
                     {"Effects ...", PreviewPage::Rotate}};
        for (const auto& filter : cases) {
            std::unique_ptr<Bitmap> results[2];
            for (int threads : {1, 2}) {
                quill::setThreadCount(threads);
                auto window = windowtest::startedWindow();
                QVERIFY(window);
                fillPattern(window->layerView().getWorkBitmap());
                const QPointer<QTimer> answer = answerModal(QStringLiteral("previewDialog"), [&](QDialog& dialog) {
                    auto& preview = static_cast<quill::PreviewDialog&>(dialog);
                    preview.setCurrentPage(filter.page);
                    if (filter.page == PreviewPage::Rotate)
                        preview.page(PreviewPage::Rotate)->findChild<quill::NumberField*>()->setValue(33);
                    dialog.accept();
                });
                windowtest::trigger(*window, filter.menu);
                delete answer;
                results[threads - 1] = copyOf(window->layerView().getWorkBitmap());
            }
            quill::setThreadCount(0);
            Bitmap original;
            fillPattern(original);
            QVERIFY2(!windowtest::samePixels(*results[0], original), filter.menu);
            QVERIFY2(windowtest::samePixels(*results[0], *results[1]), filter.menu);
        }
    }

    void cancelledLoadLeavesTheStack()
    {
        auto source = windowtest::startedWindow();
        QVERIFY(source);
        windowtest::buildTestStack(source->layerView());
        quill::setBackgroundWorkBytes(usualWorkBytes_);
        DialogDriver save;
        save.chooseFile(path("load.lyr"));
        windowtest::trigger(*source, "Save all layers");
        QTRY_VERIFY(save.finished());
        quill::setBackgroundWorkBytes(0);

        auto window = windowtest::startedWindow();
        QVERIFY(window);
        fillPattern(window->layerView().getWorkBitmap());
        const auto before = copyOf(window->layerView().getWorkBitmap());
        const QPointer<QTimer> discard = answerModal(QStringLiteral("unsavedChangesBox"), [](QDialog& box) {
            static_cast<QMessageBox&>(box).button(QMessageBox::Discard)->click();
        });
        WhenProgressShows cancel(*window, clickCancel);
        QVERIFY_THROWS_EXCEPTION(quill::OperationCancelled, window->openPaths({path("load.lyr")}));
        delete discard;
        QVERIFY(cancel.acted);
        QCOMPARE(window->layerView().stack().count(), 1);
        QVERIFY(windowtest::samePixels(window->layerView().getWorkBitmap(), *before));

        // Not cancelled, the same load goes through on the worker.
        const QPointer<QTimer> discardAgain = answerModal(QStringLiteral("unsavedChangesBox"), [](QDialog& box) {
            static_cast<QMessageBox&>(box).button(QMessageBox::Discard)->click();
        });
        window->openPaths({path("load.lyr")});
        delete discardAgain;
        QCOMPARE(windowtest::stackDifference(window->layerView(), source->layerView()), QString());
    }

    void cancelledSaveLeavesTheOldFileWhole()
    {
        windowtest::ReportCollector reports;
        auto window = windowtest::startedWindow();
        QVERIFY(window);
        windowtest::buildTestStack(window->layerView());
        DialogDriver save;
        save.chooseFile(path("saved.ora"));
        windowtest::trigger(*window, "Save all layers");
        QTRY_VERIFY(save.finished());
        QFile file(path("saved.ora"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        file.close();
        QVERIFY(!saved.isEmpty());

        window->layerView().stack().at(0).getBitmap().fill(0x00ff00);
        WhenProgressShows cancel(*window, clickCancel);
        windowtest::trigger(*window, "Save all layers");
        QVERIFY(cancel.acted);
        // The cancelled worker finishes on its own and takes its file away.
        QTRY_VERIFY(partialFiles(dir_.path()).isEmpty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), saved);
        file.close();

        // Not cancelled, the save replaces the file and, once the old one's blocks are freed in the
        // background, leaves nothing beside it.
        windowtest::trigger(*window, "Save all layers");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() != saved);
        QTRY_VERIFY(partialFiles(dir_.path()).isEmpty());
        QVERIFY2(reports.messages.isEmpty(), qPrintable(reports.messages.join('\n')));
    }
};

int main(int argc, char** argv)
{
    return runWindowTest<BackgroundWorkTest>(argc, argv, [] {
        windowtest::programStore().setValue(QStringLiteral("Options/ShowSuggestions"), QStringLiteral("0"));
    });
}

#include "BackgroundWork_qtest.moc"
