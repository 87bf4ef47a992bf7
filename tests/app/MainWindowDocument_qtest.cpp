#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "app/DialogDriver.h"
#include "app/ModalDialogs.h"
#include "app/WindowTestMain.h"
#include "app/WindowTestSupport.h"
#include "document/CrashRecovery.h"
#include "document/Document.h"
#include "document/StackFile.h"
#include "document/StackFileCases_test.h"
#include "view/LayerViewWidget.h"

using namespace windowtest;
using quill::CrashRecovery;
using quill::LayerView;
using quill::MainWindow;

namespace {

// How a picture is drawn, off the defaults; a recovery copy keeps it with the picture.
const quill::DisplaySettings shownSettings{0.125, 0.75, {12, -7, 3, 0}, true, -30};

// A window showing the test stack, its document clean (as if just loaded).
std::unique_ptr<MainWindow> windowWithStack()
{
    auto window = startedWindow();
    if (!window)
        return nullptr;
    buildTestStack(window->layerView());
    QCoreApplication::processEvents(); // the panel and the list follow the stack
    window->document().setClean({});
    // Mouse tests find the layers where the last paint put them.
    if (!QTest::qWaitFor([&] { return !window->layerView().getBackBufferStale(); }, 5000))
        return nullptr;
    return window;
}

} // namespace

// The stack as a document: the modified state, the title, the unsaved-changes question, saving to
// the stack's own file, and the recovery copies.
class MainWindowDocumentTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

  private slots:
    void init()
    {
        QSettings store = programStore();
        store.clear();
        store.setValue(QStringLiteral("Options/ShowSuggestions"), QStringLiteral("0"));
    }

    // Every command that changes the stack marks the document; showing, selecting and the view's
    // own options do not, nor do commands that end up changing nothing.
    void changesMarkTheDocumentAndNothingElseDoes_data()
    {
        QTest::addColumn<std::function<void(MainWindow&)>>("action");
        QTest::addColumn<bool>("changes");
        const auto button = [](const char* name) {
            return std::function<void(MainWindow&)>(
                [name](MainWindow& w) { childOf<QPushButton>(w, name)->click(); });
        };
        const auto select = [](int row) {
            return [row](MainWindow& w) { childOf<QListWidget>(w, "thumbnailGrid")->setCurrentRow(row); };
        };
        QTest::newRow("Add") << button("buttonAdd") << true;
        QTest::newRow("Ins") << button("buttonIns") << true;
        QTest::newRow("Del") << button("buttonDel") << true;
        QTest::newRow("Down") << std::function<void(MainWindow&)>([=](MainWindow& w) {
            select(0)(w);
            childOf<QPushButton>(w, "buttonDown")->click();
        }) << true;
        QTest::newRow("Up on layer 0") << std::function<void(MainWindow&)>([=](MainWindow& w) {
            select(0)(w);
            childOf<QPushButton>(w, "buttonUp")->click();
        }) << false;
        QTest::newRow("Merge two") << std::function<void(MainWindow&)>([](MainWindow& w) {
            childOf<QListWidget>(w, "thumbnailGrid")->selectAll();
            childOf<QPushButton>(w, "buttonMerge")->click();
        }) << true;
        QTest::newRow("Merge one") << button("buttonMerge") << false;
        QTest::newRow("select a thumbnail") << std::function<void(MainWindow&)>(select(0)) << false;
        QTest::newRow("transparency") << std::function<void(MainWindow&)>([](MainWindow& w) {
            childOf<QSlider>(w, "sliderTransp")->setValue(128);
        }) << true;
        QTest::newRow("magnification to the factor it has")
            << std::function<void(MainWindow&)>([](MainWindow& w) {
                   childOf<QSlider>(w, "sliderMagn")->setValue(25); // 25 gives 2.0, the layer's factor
               })
            << false;
        QTest::newRow("magnification") << std::function<void(MainWindow&)>([](MainWindow& w) {
            childOf<QSlider>(w, "sliderMagn")->setValue(35);
        }) << true;
        for (const char* box :
             {"checkBoxVisible", "checkBoxCrop", "checkBoxVisBox", "checkBoxLock", "checkBoxMagn"})
            QTest::newRow(box) << std::function<void(MainWindow&)>([box](MainWindow& w) {
                childOf<QCheckBox>(w, box)->click();
            }) << true;
        QTest::newRow("operation") << std::function<void(MainWindow&)>([](MainWindow& w) {
            auto* combo = childOf<QComboBox>(w, "comboBoxOper");
            combo->setCurrentIndex(3);
            emit combo->activated(3);
        }) << true;
        QTest::newRow("operation it has") << std::function<void(MainWindow&)>([](MainWindow& w) {
            auto* combo = childOf<QComboBox>(w, "comboBoxOper");
            emit combo->activated(combo->currentIndex());
        }) << false;
        for (const char* option : {"checkBoxShowBox", "checkBoxQual", "checkBoxAlpha"})
            QTest::newRow(option) << std::function<void(MainWindow&)>([option](MainWindow& w) {
                childOf<QCheckBox>(w, option)->click();
            }) << false;
        QTest::newRow("zoom") << std::function<void(MainWindow&)>([](MainWindow& w) {
            childOf<QSlider>(w, "sliderZoom")->setValue(300);
        }) << false;
        QTest::newRow("drag a layer") << std::function<void(MainWindow&)>([](MainWindow& w) {
            QWidget* view = w.layerViewWidget();
            const QPoint from = layerCentre(w.layerView(), 1);
            QTest::mousePress(view, Qt::LeftButton, {}, from);
            QTest::mouseMove(view, from + QPoint(6, 3));
            QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(6, 3));
        }) << true;
        QTest::newRow("click a layer") << std::function<void(MainWindow&)>([](MainWindow& w) {
            w.layerView().setLayersCurrent(0);
            QTest::mouseClick(w.layerViewWidget(), Qt::LeftButton, {}, layerCentre(w.layerView(), 1));
            QCOMPARE(w.layerView().stack().current(), 1); // the click picked it
        }) << false;
        QTest::newRow("paste another layer's picture") << std::function<void(MainWindow&)>([](MainWindow& w) {
            trigger(w, "Copy");
            childOf<QListWidget>(w, "thumbnailGrid")->setCurrentRow(0);
            trigger(w, "Paste");
        }) << true;
        QTest::newRow("paste the layer's own picture") << std::function<void(MainWindow&)>([](MainWindow& w) {
            trigger(w, "Copy");
            trigger(w, "Paste");
        }) << false;
    }

    void changesMarkTheDocumentAndNothingElseDoes()
    {
        QFETCH(std::function<void(MainWindow&)>, action);
        QFETCH(bool, changes);
        auto window = windowWithStack();
        QVERIFY(window);
        QVERIFY(!window->isWindowModified());
        action(*window);
        QCOMPARE(window->document().isModified(), changes);
        QCOMPARE(window->isWindowModified(), changes);
    }

    void titleNamesTheFileWithTheModifiedMark()
    {
        auto window = startedWindow();
        QVERIFY(window);
        const QString program = QApplication::applicationDisplayName();
        QCOMPARE(window->windowTitle(), QStringLiteral("Untitled[*] - ") + program);
        childOf<QPushButton>(*window, "buttonAdd")->click();
        QVERIFY(window->isWindowModified());
        DialogDriver save;
        save.chooseFile(path("titled.lyr"));
        trigger(*window, "Save all layers");
        QTRY_VERIFY(save.finished());
        QCOMPARE(window->windowTitle(), QStringLiteral("titled.lyr[*] - ") + program);
        QVERIFY(!window->isWindowModified());
    }

    // The question comes only with unsaved changes; Cancel keeps the window and the stack.
    void closeAsksOnlyWithUnsavedChanges()
    {
        {
            auto window = startedWindow();
            QVERIFY(window);
            DialogDriver none;
            QVERIFY(window->close());
            QCOMPARE(none.dialogsSeen(), 0);
        }
        auto window = windowWithStack();
        QVERIFY(window);
        childOf<QPushButton>(*window, "buttonAdd")->click();
        {
            DialogDriver cancel;
            cancel.answer(QMessageBox::Cancel);
            QVERIFY(!window->close());
            QCOMPARE(cancel.mismatches(), 0);
            QVERIFY(window->isVisible());
            QCOMPARE(window->layerView().stack().count(), 3);
            QVERIFY(window->document().isModified());
        }
        {
            // The suggestions dialog, when on, comes after the question.
            QSettings store = programStore();
            window->settings().showSuggestions = true;
            DialogDriver discard;
            discard.answer(QMessageBox::Discard).accept();
            QVERIFY(window->close());
            QVERIFY(discard.finished());
            QCOMPARE(discard.mismatches(), 0);
        }
    }

    // Save in the question saves (asking for a file, the stack having none) and then closes; a
    // cancelled file dialog cancels the close.
    void saveInTheQuestionSavesFirst()
    {
        auto window = windowWithStack();
        QVERIFY(window);
        childOf<QPushButton>(*window, "buttonIns")->click();
        {
            DialogDriver cancelled;
            cancelled.answer(QMessageBox::Save).cancel<QFileDialog>();
            QVERIFY(!window->close());
            QCOMPARE(cancelled.mismatches(), 0);
        }
        DialogDriver save;
        save.answer(QMessageBox::Save).chooseFile(path("closing.lyr"));
        QVERIFY(window->close());
        QCOMPARE(save.mismatches(), 0);
        LayerView saved;
        saved.layersReplaceAll(quill::openStackFile(path("closing.lyr")).layers);
        QCOMPARE(stackDifference(saved, window->layerView()), QString());
    }

    // "Save all layers" asks for a file only the first time; "Save all layers as..." always asks.
    void saveAllLayersWritesToTheStacksOwnFile()
    {
        auto window = windowWithStack();
        QVERIFY(window);
        DialogDriver first;
        first.chooseFile(path("own.lyr"));
        trigger(*window, "Save all layers");
        QTRY_VERIFY(first.finished());

        childOf<QPushButton>(*window, "buttonAdd")->click();
        QVERIFY(window->document().isModified());
        DialogDriver none;
        trigger(*window, "Save all layers");
        QCOMPARE(none.dialogsSeen(), 0);
        QVERIFY(!window->document().isModified());
        LayerView saved;
        saved.layersReplaceAll(quill::openStackFile(path("own.lyr")).layers);
        QCOMPARE(saved.stack().count(), 3);

        DialogDriver as;
        as.chooseFile(path("other.ora"));
        trigger(*window, "Save all layers as...");
        QTRY_VERIFY(as.finished());
        QCOMPARE(window->document().filePath(), path("other.ora"));
        QVERIFY(QFile::exists(path("other.ora")));
    }

    // "Load all layers..." and "&New" ask first; Cancel keeps everything, Discard goes on.
    void replacingTheStackAsksAboutUnsavedChanges()
    {
        {
            LayerView stack;
            buildTestStack(stack);
            quill::saveStackFile(stack.stack(), path("stack.lyr"));
        }
        auto window = windowWithStack();
        QVERIFY(window);
        childOf<QPushButton>(*window, "buttonAdd")->click();
        for (const char* item : {"Load all layers...", "&New"}) {
            DialogDriver cancel;
            cancel.answer(QMessageBox::Cancel);
            trigger(*window, item);
            QTRY_VERIFY(cancel.finished());
            QCOMPARE(cancel.dialogsSeen(), 1); // no file dialog after Cancel
            QCOMPARE(window->layerView().stack().count(), 3);
            QVERIFY(window->document().isModified());
        }
        DialogDriver load;
        load.answer(QMessageBox::Discard).chooseFile(path("stack.lyr"));
        trigger(*window, "Load all layers...");
        QTRY_VERIFY(load.finished());
        QCOMPARE(load.mismatches(), 0);
        QCOMPARE(window->document().filePath(), path("stack.lyr"));
        QVERIFY(!window->document().isModified());

        DialogDriver none;
        trigger(*window, "&New"); // nothing unsaved: no question
        QCOMPARE(none.dialogsSeen(), 0);
        QCOMPARE(window->layerView().stack().count(), 1);
        QVERIFY(window->layerView().getIsEmpty());
        QCOMPARE(window->document().displayName(), QStringLiteral("Untitled"));
    }

    // "Load all layers..." on every file of the stack file table: the file's stack with the file
    // as the document's, or the table's message with the stack and its file as they were.
    void loadAllLayersOpensTheTableOrSaysWhyNot()
    {
        auto window = windowWithStack();
        QVERIFY(window);
        LayerView expected;
        buildTestStack(expected);
        const QString start = path("start.lyr");
        quill::saveStackFile(expected.stack(), start);
        for (const quill::testing::StackFileCase& row : quill::testing::stackFileCases()) {
            const QString file = path(row.name);
            QFile written(file);
            QVERIFY(written.open(QIODevice::WriteOnly));
            written.write(row.bytes);
            written.close();
            window->layerView().layersReplaceAll(quill::openStackFile(start).layers);
            window->document().setClean(start);

            ReportCollector reports;
            DialogDriver load;
            load.chooseFile(file);
            if (!row.unknownCompositeOps.empty())
                load.answer(QMessageBox::Ok); // the blend modes this program does not have
            trigger(*window, "Load all layers...");
            QTRY_VERIFY2(load.finished(), row.name);
            QCOMPARE(load.mismatches(), 0);
            if (!row.layerNames.empty()) {
                QVERIFY2(reports.messages.isEmpty(), qPrintable(reports.messages.join('\n')));
                QStringList names;
                for (int i = 0; i < window->layerView().stack().count(); ++i)
                    names << QString::fromStdString(window->layerView().stack().at(i).name);
                QCOMPARE(names.join(' '), QString::fromStdString(row.layerNames));
                QCOMPARE(window->document().filePath(), file);
                continue;
            }
            QCOMPARE(reports.messages.size(), 1);
            const QString expectedMessage =
                QString::fromStdString(quill::testing::expectedMessage(row, file));
            QVERIFY2(reports.messages[0].startsWith(expectedMessage), qPrintable(reports.messages[0]));
            QCOMPARE(stackDifference(window->layerView(), expected), QString());
            QCOMPARE(window->document().filePath(), start);
            QVERIFY(!window->document().isModified());
        }
    }

    // A changed stack is copied to the recovery folder; the copy goes when the stack is saved. A
    // copy left by a session that crashed (here: one without its session's lock) is offered at the
    // next start and gives the stack back exactly; a live session's copy is never offered.
    void recoveryCopyIsWrittenAndOfferedAfterACrash()
    {
        const QString crashed = QDir(CrashRecovery::folder()).filePath(QStringLiteral("crashed.lyr"));
        {
            auto window = windowWithStack();
            QVERIFY(window);
            window->layerView().stack().at(1).getBitmap().setDisplaySettings(shownSettings);
            window->document().markModified();
            CrashRecovery& recovery = window->crashRecovery();
            QSignalSpy written(&recovery, &CrashRecovery::copyWritten);
            QVERIFY(recovery.writeNow());
            QVERIFY(written.wait(20000));
            QVERIFY(QFile::exists(recovery.copyPath()));
            QVERIFY(!recovery.writeNow()); // nothing new to copy

            {
                DialogDriver none;
                auto second = startedWindow();
                QVERIFY(second);
                QCOMPARE(none.dialogsSeen(), 0);
            }
            // What a crash leaves: the copy and its note, without a live lock.
            QVERIFY(QFile::copy(recovery.copyPath(), crashed));
            QFile note(crashed.chopped(4) + QStringLiteral(".origin"));
            QVERIFY(note.open(QIODevice::WriteOnly));
            note.write(path("before-crash.lyr").toUtf8());
            note.close();

            // Saving makes the session's own copy go.
            DialogDriver save;
            save.chooseFile(path("saved.lyr"));
            trigger(*window, "Save all layers");
            QTRY_VERIFY(save.finished());
            QVERIFY(!QFile::exists(recovery.copyPath()));
        }

        DialogDriver restore;
        restore.answer(QMessageBox::Yes);
        auto window = startedWindow();
        QVERIFY(window);
        QTRY_VERIFY(restore.finished());
        LayerView expected;
        buildTestStack(expected);
        expected.stack().at(1).getBitmap().setDisplaySettings(shownSettings);
        QCOMPARE(stackDifference(window->layerView(), expected), QString());
        QVERIFY(window->document().isModified());
        QCOMPARE(window->document().filePath(), path("before-crash.lyr"));
        // The restored copy stays until this session's own copy holds the stack.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(crashed), 20000);
        QVERIFY(QFile::exists(window->crashRecovery().copyPath()));

        // Discarded at the next start, a copy is gone for good.
        QVERIFY(QFile::copy(window->crashRecovery().copyPath(), crashed));
        DialogDriver discard;
        discard.answer(QMessageBox::No);
        auto next = startedWindow();
        QVERIFY(next);
        QTRY_VERIFY(discard.finished());
        QVERIFY(!QFile::exists(crashed));
        QVERIFY(next->layerView().getIsEmpty());
        QVERIFY(!next->document().isModified());
    }

    // A damaged newest copy is named, kept, and does not hide the older copy that can be read.
    void damagedRecoveryCopyLeavesTheOlderOneOffered()
    {
        const QDir folder(CrashRecovery::folder());
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        const QString older = folder.filePath(QStringLiteral("older.lyr"));
        const QString newer = folder.filePath(QStringLiteral("newer.lyr"));
        LayerView expected;
        buildTestStack(expected);
        saveStackFile(expected.stack(), older);
        QFile damaged(newer);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        QFile whole(older);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        damaged.write(whole.readAll().left(200)); // cut short
        damaged.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
        damaged.close();
        QFile(older).setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime);

        QString question;
        DialogDriver restore;
        restore.answer(QMessageBox::Yes, &question);
        auto window = startedWindow();
        QVERIFY(window);
        QTRY_VERIFY(restore.finished());
        QVERIFY2(question.contains(QStringLiteral("cannot be read are kept")), qPrintable(question));
        QCOMPARE(stackDifference(window->layerView(), expected), QString());
        QVERIFY(QFile::exists(newer));
        window.reset();
        QFile::remove(newer);
        QFile::remove(older);
    }
};

int main(int argc, char** argv)
{
    return runWindowTest<MainWindowDocumentTest>(argc, argv);
}

#include "MainWindowDocument_qtest.moc"
