// Undo and redo in the real main window: every kind of change to the stack is one step that undo
// takes back bit for bit and redo makes again; the history keeps within its memory budget; undo
// back to the saved state clears the modified mark.

#include <cstdlib>
#include <functional>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include "app/DialogDriver.h"
#include "app/ModalDialogs.h"
#include "app/TextLayerDialog.h"
#include "app/WindowTestMain.h"
#include "app/WindowTestSupport.h"
#include "document/Document.h"
#include "document/EditHistory.h"
#include "document/StackFile.h"
#include "processing/NumberField.h"
#include "processing/PreviewDialog.h"
#include "processing/PreviewPageWidget.h"

using namespace windowtest;
using quill::LayerView;
using quill::MainWindow;

namespace {

using Action = std::function<void(MainWindow&)>;

// A single temporary folder, created on first use and shared by every test in the run, holds the
// pictures and stack files the tests write and load.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Joins a file name onto the shared temporary folder, so writers and readers of a file agree on
// its place.
QString path(const char* name)
{
    return folder().filePath(QLatin1String(name));
}

// Deep copies of every layer, in a view of their own, to compare with later.
std::unique_ptr<LayerView> copyOf(const LayerView& view)
{
    // Each layer is assigned into a fresh one and the copies get a view of their own, so later
    // edits in the window leave the copy unchanged for the comparison.
    quill::LayerStack layers;
    for (int i = 0; i < view.stack().count(); ++i) {
        auto layer = std::make_unique<quill::Layer>(nullptr);
        layer->assign(view.stack().at(i));
        layers.push_back(std::move(layer));
    }
    auto copy = std::make_unique<LayerView>();
    copy->layersReplaceAll(std::move(layers));
    return copy;
}

// The test stack of two layers plus a mask over layer 1, the bottom one current, no history and
// the document clean; painted, so that the mouse finds the layers.
std::unique_ptr<MainWindow> windowWithMaskedStack()
{
    // A window that failed to start yields nullptr, which the callers' QVERIFY turns into a
    // failure.
    auto window = startedWindow();
    if (!window)
        return nullptr;
    LayerView& view = window->layerView();
    buildTestStack(view);
    // layersAdd makes the new layer current, which is why the mask is set up through
    // currentLayer() before layer 0 is chosen again.
    view.layersAdd();
    quill::Layer& mask = view.stack().currentLayer();
    mask.getBitmap().allocate(9, 5, quill::PixelFormat::Rgb24);
    mask.getBitmap().fill(0x808080);
    mask.mask = true;
    mask.originX = 11;
    view.setLayersCurrent(0);
    // The set-up itself must leave no step and no modified mark, so that the action under test is
    // the only entry and undo can come back to a clean document.
    window->editHistory().clear();
    window->document().setClean({});
    QCoreApplication::processEvents(); // the panel and the list follow the stack
    // The mouse rows find layers on the painted picture, so the window is only handed out once the
    // back buffer is fresh; a wait of more than five seconds counts as a failure.
    if (!QTest::qWaitFor([&] { return !view.getBackBufferStale(); }, 5000))
        return nullptr;
    return window;
}

QAction* editItem(MainWindow& window, const char* name)
{
    return window.findChild<QAction*>(QLatin1String(name));
}

// Two moves, the first halfway, let the view see the drag in progress before the release. QPoint
// division rounds, so a drag by (7, 5) passes through from + (4, 3).
void drag(QWidget* view, QPoint from, QPoint by, Qt::KeyboardModifiers keys = {})
{
    QTest::mousePress(view, Qt::LeftButton, keys, from);
    QTest::mouseEvent(QTest::MouseMove, view, Qt::NoButton, keys, from + by / 2);
    QTest::mouseEvent(QTest::MouseMove, view, Qt::NoButton, keys, from + by);
    QTest::mouseRelease(view, Qt::LeftButton, keys, from + by);
}

// Runs `handle` on the preview dialog once `open` shows it.
void withPreview(const std::function<void()>& open, const std::function<void(quill::PreviewDialog&)>& handle)
{
    // The handler has to be registered before open(), because open() blocks in the dialog's modal
    // loop until the handler closes it.
    answerModal(QStringLiteral("previewDialog"), [&](QDialog& dialog) { handle(static_cast<quill::PreviewDialog&>(dialog)); });
    open();
}

void select(MainWindow& w, int current)
{
    // Sets the current row of the layer thumbnail list; the rows choose their layer through it
    // before the stack's current layer is read.
    childOf<QListWidget>(w, "thumbnailGrid")->setCurrentRow(current);
}

void savePicture(const char* name, QColor colour)
{
    // The one half-transparent pixel at (2, 3) keeps the loaded picture from being opaque
    // everywhere.
    QImage image(13, 6, QImage::Format_ARGB32);
    image.fill(colour);
    image.setPixelColor(2, 3, QColor(10, 200, 30, 90));
    image.save(path(name));
}

void pasteLayer1OntoLayer0(MainWindow& w)
{
    // Copy must leave no step of its own: the "paste" row expects exactly one step, named Paste.
    select(w, 1);
    trigger(w, "Copy");
    select(w, 0);
    trigger(w, "Paste");
}

void negativeImage(MainWindow& w)
{
    trigger(w, "Negative image");
}

void rotateBy90(MainWindow& w)
{
    withPreview([&] { childOf<QPushButton>(w, "buttonRot")->click(); },
                [](quill::PreviewDialog& dialog) {
                    // The angle is set on the Rotate page's own number field before OK, inside the
                    // dialog's modal loop.
                    dialog.page(quill::PreviewPage::Rotate)->findChild<quill::NumberField*>()->setValue(90);
                    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                });
}

} // namespace

// Qt Test runs initTestCase first, so the files written there exist for every later slot; each
// other slot builds its own window.
class MainWindowUndoTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        // Without a usable folder, no file below could be written and the loading rows would fail
        // later for an unclear reason.
        QVERIFY(folder().isValid());
        savePicture("picture.png", QColor(20, 120, 220));
        // Two stacks to load, of other layers than the test stack.
        LayerView other;
        // The other stacks differ from the test stack in size, fill and the second layer's offset,
        // so loading them is a visible change that undo must take back.
        other.stack().at(0).getBitmap().allocate(20, 10, quill::PixelFormat::Rgb24);
        other.stack().at(0).getBitmap().fill(0x0000FF);
        other.layersAdd();
        other.stack().currentLayer().getBitmap().fill(0x00FF00);
        other.stack().currentLayer().originX = 4;
        quill::saveStackFile(other.stack(), path("other.lyr"));
        // The same stack is written under both names; the "load a layers file" and "load
        // OpenRaster" rows open one each.
        quill::saveStackFile(other.stack(), path("other.ora"));
    }

    void everyStepUndoesAndRedoesExactly_data()
    {
        // current is the thumbnail row chosen before the action, and step the name the undo and
        // redo items must show afterwards.
        QTest::addColumn<int>("current");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("step");
        // Turns a button's object name into an action that clicks it.
        const auto click = [](const char* button) {
            return Action([=](MainWindow& w) { childOf<QPushButton>(w, button)->click(); });
        };
        QTest::newRow("add") << 1 << click("buttonAdd") << "Add Layer";
        QTest::newRow("insert") << 1 << click("buttonIns") << "Insert Layer";
        // Layer 1 is chosen here; the row name says the mask goes with it, which the bit-for-bit
        // undo comparison then checks.
        QTest::newRow("delete with the mask") << 1 << click("buttonDel") << "Delete Layer";
        QTest::newRow("up with the mask") << 1 << click("buttonUp") << "Move Layer Up";
        QTest::newRow("down") << 0 << click("buttonDown") << "Move Layer Down";
        QTest::newRow("merge") << 0 << Action([](MainWindow& w) {
            auto* grid = childOf<QListWidget>(w, "thumbnailGrid");
            grid->item(0)->setSelected(true);
            grid->item(1)->setSelected(true);
            childOf<QPushButton>(w, "buttonMerge")->click();
        }) << "Merge Layers";
        // The slider is held down through three values and then released; the body's check of
        // exactly one step means the whole drag must make a single step.
        QTest::newRow("transparency dragged") << 1 << Action([](MainWindow& w) {
            auto* slider = childOf<QSlider>(w, "sliderTransp");
            slider->setSliderDown(true);
            for (int value : {120, 60, 30})
                slider->setValue(value);
            slider->setSliderDown(false);
        }) << "Change Transparency";
        QTest::newRow("visible") << 1 << Action([](MainWindow& w) {
            childOf<QCheckBox>(w, "checkBoxVisible")->click();
        }) << "Change Visibility";
        QTest::newRow("operation") << 1 << Action([](MainWindow& w) {
            auto* combo = childOf<QComboBox>(w, "comboBoxOper");
            combo->setCurrentIndex(7);
            // setCurrentIndex does not emit activated, which is the signal for a user's choice, so
            // it is emitted by hand.
            emit combo->activated(7);
        }) << "Change Operation";
        QTest::newRow("magnification") << 0 << Action([](MainWindow& w) {
            childOf<QSlider>(w, "sliderMagn")->setValue(50);
        }) << "Change Magnification";
        // Layer 0 is current, but the drag starts on layer 1's centre, so the press must pick
        // layer 1 and the move still counts as one step.
        QTest::newRow("mouse move, picking the layer") << 0 << Action([](MainWindow& w) {
            drag(w.layerViewWidget(), layerCentre(w.layerView(), 1), QPoint(7, 5));
        }) << "Move Layer";
        QTest::newRow("mouse resize") << 1 << Action([](MainWindow& w) {
            // The grip rectangles come from the painted view, so their positions are read only
            // once the back buffer is fresh.
            QVERIFY(QTest::qWaitFor([&] { return !w.layerView().getBackBufferStale(); }, 5000));
            const quill::IntRect grip = w.layerView().calcLayerGripCoords(1)[2];
            drag(w.layerViewWidget(), QPoint((grip.left + grip.right) / 2, (grip.top + grip.bottom) / 2),
                 QPoint(6, 4));
        }) << "Resize Layer";
        QTest::newRow("mouse resize keeping the aspect with Shift") << 1 << Action([](MainWindow& w) {
            QVERIFY(QTest::qWaitFor([&] { return !w.layerView().getBackBufferStale(); }, 5000));
            const quill::IntRect grip = w.layerView().calcLayerGripCoords(1)[2];
            drag(w.layerViewWidget(), QPoint((grip.left + grip.right) / 2, (grip.top + grip.bottom) / 2),
                 QPoint(18, 2), Qt::ShiftModifier);
            const quill::Layer& layer = w.layerView().stack().at(1);
            // Holds width : height near 9 : 5. Comparing width * 5 with height * 9 avoids
            // division; 27 x 15 gives 0, 28 x 15 gives 140 - 135 = 5, within the allowed 9.
            QVERIFY2(std::abs(layer.getWidth() * 5 - layer.getHeight() * 9) <= 9,
                     qPrintable(QStringLiteral("%1 x %2").arg(layer.getWidth()).arg(layer.getHeight())));
        }) << "Resize Layer";
        QTest::newRow("a burst of arrow keys") << 1 << Action([](MainWindow& w) {
            QWidget* view = w.layerViewWidget();
            view->setFocus();
            for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down})
                QTest::keyClick(view, key);
            QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
            const quill::Layer& layer = w.layerView().stack().at(1);
            // Traced from the expected values: from x 11, two plain Right steps add 1 each and
            // Shift+Left takes 10, giving 3; from y -4, one Down gives -3. All four keys still
            // make one step.
            QCOMPARE(layer.originX, 11 + 2 - 10);
            QCOMPARE(layer.originY, -4 + 1);
        }) << "Move Layer";
        QTest::newRow("open a picture") << 1 << Action([](MainWindow& w) { w.openPaths({path("picture.png")}); })
                                        << "Open";
        QTest::newRow("paste") << 0 << Action(pasteLayer1OntoLayer0) << "Paste";
        QTest::newRow("negative") << 0 << Action(negativeImage) << "Negative Image";
        QTest::newRow("remove noise (to 1 bit)") << 1 << Action([](MainWindow& w) {
            DialogDriver driver;
            // The driver answers the question before a colour picture is made black and white, so
            // the conversion goes ahead.
            driver.answer(QMessageBox::Ok);
            trigger(w, "Remove Noise");
        }) << "Remove Noise";
        QTest::newRow("release a mask") << 2 << Action([](MainWindow& w) {
            // The mask checkbox must show layer 2 before it is clicked, so the queued panel update
            // runs first.
            QCoreApplication::processEvents(); // the panel shows the selected layer
            childOf<QCheckBox>(w, "checkBoxMask")->click();
        }) << "Release Mask";
        QTest::newRow("rename") << 1 << Action([](MainWindow& w) {
            trigger(w, "Rename layer");
            // The in-place editor lives in the list's viewport; without it the rename could not be
            // typed.
            auto* field = childOf<QListWidget>(w, "thumbnailGrid")->viewport()->findChild<QLineEdit*>();
            QVERIFY(field);
            field->setText(QStringLiteral("renamed"));
            QTest::keyClick(field, Qt::Key_Return);
            // Runs the events that carry the edited text into the stack before the step is
            // checked.
            QCoreApplication::processEvents(); // the field hands its text over after the key
        }) << "Rename Layer";
        QTest::newRow("rotate, an alpha plane added") << 0 << Action(rotateBy90) << "Rotate Layer";
        QTest::newRow("text layer") << 1 << Action([](MainWindow& w) {
            DialogDriver driver;
            // The text layer dialog is accepted as it opens, with whatever it shows at first.
            driver.accept<quill::TextLayerDialog>();
            trigger(w, "Add Text Layer");
        }) << "Add Text Layer";
        QTest::newRow("load a layers file") << 1 << Action([](MainWindow& w) { w.openPaths({path("other.lyr")}); })
                                            << "Load Layers";
        QTest::newRow("load OpenRaster") << 1 << Action([](MainWindow& w) { w.openPaths({path("other.ora")}); })
                                         << "Load Layers";
        // The menu text keeps its accelerator marker, "&New".
        QTest::newRow("new") << 1 << Action([](MainWindow& w) { trigger(w, "&New"); }) << "New";
    }

    void everyStepUndoesAndRedoesExactly()
    {
        QFETCH(int, current);
        QFETCH(Action, action);
        QFETCH(QString, step);
        // Any message reported during the action fails the row, so a warning dialog cannot pass
        // unnoticed.
        ReportCollector reports;
        auto window = windowWithMaskedStack();
        QVERIFY(window);
        LayerView& view = window->layerView();
        select(*window, current);
        const auto before = copyOf(view);
        const int currentBefore = view.stack().current();
        action(*window);
        QVERIFY2(reports.messages.isEmpty(), qPrintable(reports.messages.join('\n')));
        const QUndoStack& history = window->editHistory().undoStack();
        // Exactly one step per action: a command that makes two steps, or none, fails here.
        QCOMPARE(history.count(), 1);
        QCOMPARE(editItem(*window, "undoAction")->text(), QStringLiteral("&Undo ") + step);
        const auto after = copyOf(view);
        const int currentAfter = view.stack().current();
        // The action must really change the stack, or the undo comparisons below would prove
        // nothing.
        QVERIFY(!stackDifference(view, *before).isEmpty());

        // Two rounds check that the state redo brings back can itself be undone again, not only
        // the first one.
        for (int round = 0; round < 2; ++round) {
            editItem(*window, "undoAction")->trigger();
            // The thumbnail count is compared with the stack, and the list only follows after
            // queued events run.
            QCoreApplication::processEvents(); // the list follows the stack
            QCOMPARE(stackDifference(view, *before), QString());
            QCOMPARE(view.stack().current(), currentBefore);
            QCOMPARE(childOf<QListWidget>(*window, "thumbnailGrid")->count(), view.stack().count());
            QCOMPARE(editItem(*window, "redoAction")->text(), QStringLiteral("&Redo ") + step);
            editItem(*window, "redoAction")->trigger();
            QCOMPARE(stackDifference(view, *after), QString());
            QCOMPARE(view.stack().current(), currentAfter);
        }
    }

    // Undo gives a picture back together with the way it is drawn (grey range, channel offsets,
    // contrast), also when the step kept a copy of it.
    void undoKeepsHowThePictureIsDrawn_data()
    {
        QTest::addColumn<Action>("action");
        QTest::newRow("paste") << Action(pasteLayer1OntoLayer0);
        QTest::newRow("negative") << Action(negativeImage);
        QTest::newRow("rotate") << Action(rotateBy90);
    }

    void undoKeepsHowThePictureIsDrawn()
    {
        QFETCH(Action, action);
        ReportCollector reports;
        auto window = windowWithMaskedStack();
        QVERIFY(window);
        LayerView& view = window->layerView();
        // Values far from the defaults make a picture brought back with default drawing settings
        // show up in the last check.
        const quill::DisplaySettings shown{0.125, 0.75, {12, -7, 3, 0}, true, -30};
        view.stack().at(0).getBitmap().setDisplaySettings(shown);
        select(*window, 0);
        const auto before = copyOf(view);
        action(*window);
        QVERIFY2(reports.messages.isEmpty(), qPrintable(reports.messages.join('\n')));
        QCOMPARE(window->editHistory().undoStack().count(), 1);
        QVERIFY(!stackDifference(view, *before).isEmpty());

        editItem(*window, "undoAction")->trigger();
        QCOMPARE(stackDifference(view, *before), QString());
        // stackDifference alone may not cover the drawing settings, so they are compared
        // separately.
        QVERIFY(view.stack().at(0).getBitmap().getDisplaySettings() == shown);
    }

    // Commands that change nothing leave no step: a layer that cannot go further, the last layer,
    // a click that only picks a layer, a cancelled rotation (whose alpha plane goes again).
    void noChangeNoStep()
    {
        auto window = windowWithMaskedStack();
        QVERIFY(window);
        LayerView& view = window->layerView();
        select(*window, 0);
        // Layer 0, the bottom one, cannot go further in this direction, so the click must leave no
        // step.
        childOf<QPushButton>(*window, "buttonUp")->click();
        // A click on layer 1's centre only picks it; it must not count as a move.
        QTest::mouseClick(window->layerViewWidget(), Qt::LeftButton, {}, layerCentre(view, 1));
        select(*window, 0);
        withPreview([&] { childOf<QPushButton>(*window, "buttonRot")->click(); },
                    [](quill::PreviewDialog& dialog) { dialog.reject(); });
        // Rotate adds an alpha plane while its dialog is open; cancelling has to take it away
        // again.
        QVERIFY(!view.stack().at(0).getBitmap().getHasAlphaChannel());
        QCOMPARE(window->editHistory().undoStack().count(), 0);
        QVERIFY(!editItem(*window, "undoAction")->isEnabled());
        // With no step, the document stays at its clean state and the title carries no modified
        // mark.
        QVERIFY(!window->isWindowModified());
    }

    // Steps of one picture each, under a budget of three and a half such steps: the oldest go, and
    // the newest always stays, even alone over the budget.
    void historyKeepsWithinItsBudget()
    {
        auto window = windowWithMaskedStack();
        QVERIFY(window);
        quill::EditHistory& history = window->editHistory();
        const QUndoStack& steps = history.undoStack();
        LayerView& view = window->layerView();
        // states[k] is the stack after k negatives; states[0] is the start.
        std::vector<std::unique_ptr<LayerView>> states;
        states.push_back(copyOf(view));
        const auto step = [&] {
            trigger(*window, "Negative image");
            states.push_back(copyOf(view));
        };
        step();
        // The history size after one negative is the measure of one step.
        const std::int64_t oneStep = history.bytes();
        QVERIFY(oneStep > 47 * 33 * 3);
        // A budget of 3.5 steps keeps three whole steps: a fourth would go over it.
        history.setBudget(oneStep * 7 / 2);
        for (int i = 1; i < 12; ++i)
            step();
        QVERIFY(history.bytes() <= history.budget());
        QCOMPARE(steps.count(), 3);
        QVERIFY(steps.cleanIndex() < 0); // the saved state went with the oldest steps
        for (int i = 0; i < 3; ++i)
            editItem(*window, "undoAction")->trigger();
        QVERIFY(!steps.canUndo());
        // After twelve steps, three undos reach the state after nine, the oldest one still kept.
        QCOMPARE(stackDifference(view, *states[9]), QString());
        for (int i = 0; i < 3; ++i)
            editItem(*window, "redoAction")->trigger();
        QCOMPARE(stackDifference(view, *states[12]), QString());

        // A budget of one byte is below any step, yet the newest step remains.
        history.setBudget(1);
        QCOMPARE(steps.count(), 1);
        editItem(*window, "undoAction")->trigger();
        QCOMPARE(stackDifference(view, *states[11]), QString());
        // The saved state was trimmed away with the older steps, so the state after eleven
        // negatives counts as modified.
        QVERIFY(window->isWindowModified());
    }

    // Undo and redo across the save move the modified mark; undoing a load also gives the stack
    // back its former file, so that saving cannot overwrite the loaded file with other layers.
    void undoBackToTheSavedStateClearsTheModifiedMark()
    {
        auto window = windowWithMaskedStack();
        QVERIFY(window);
        QAction* undo = editItem(*window, "undoAction");
        QAction* redo = editItem(*window, "redoAction");
        // The added layer makes the stack four layers: the test stack's two, the mask and this
        // one.
        childOf<QPushButton>(*window, "buttonAdd")->click();
        {
            DialogDriver save;
            save.chooseFile(path("saved.lyr"));
            trigger(*window, "Save all layers");
            // The save dialog is run by the driver, so its end is waited for rather than assumed.
            QTRY_VERIFY(save.finished());
        }
        QVERIFY(!window->isWindowModified());
        childOf<QCheckBox>(*window, "checkBoxVisible")->click();
        QVERIFY(window->isWindowModified());
        // Undoing the visibility change returns to the saved state and clears the mark; the next
        // undo takes back the added layer, before the save.
        undo->trigger();
        QVERIFY(!window->isWindowModified());
        undo->trigger();
        QVERIFY(window->isWindowModified());
        redo->trigger();
        QVERIFY(!window->isWindowModified());

        window->openPaths({path("other.lyr")});
        QCOMPARE(window->document().filePath(), path("other.lyr"));
        QVERIFY(!window->isWindowModified());
        // Undoing the load restores the four saved layers together with saved.lyr as the file
        // path, so a later save goes there and not over other.lyr.
        undo->trigger();
        QCOMPARE(window->document().filePath(), path("saved.lyr"));
        QVERIFY(window->isWindowModified());
        QCOMPARE(window->layerView().stack().count(), 4);
        // Redo gives back the loaded file's two layers, path and clean mark together.
        redo->trigger();
        QCOMPARE(window->document().filePath(), path("other.lyr"));
        QVERIFY(!window->isWindowModified());
        QCOMPARE(window->layerView().stack().count(), 2);
    }
};

int main(int argc, char** argv)
{
    return runWindowTest<MainWindowUndoTest>(argc, argv, [] {
        // Suggestions are switched off before any window opens, so closing windows does not wait
        // on that dialog.
        programStore().setValue(QStringLiteral("Options/ShowSuggestions"), QStringLiteral("0"));
    });
}

#include "MainWindowUndo_qtest.moc"
