/*
 * Checks the main window as it is built, under Qt Test: the title and version, slider ranges,
 * check box captions, layer buttons, panel lists and labels, menus with their mnemonics and
 * shortcuts, and the settings read at start and written on exit. It also checks the reporting of
 * exceptions from handlers, both through Application::notify for a sent event and through
 * quill::guarded for a connected signal. init empties the program's settings store before every
 * slot, so each slot starts as a first run. ReportCollector sends error reports to a list for the
 * life of one test, and ThrowingReceiver supplies a fixed sequence of failures.
 */
#include <stdexcept>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "Version.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/ModalDialogs.h"
#include "app/WindowTestMain.h"

using quill::MainWindow;

namespace {

// Opens the same native store the program uses, keyed by organisation and application name, so
// tests can seed it before a window is built and inspect it afterwards.
QSettings programStore()
{
    return QSettings(QStringLiteral("Brindlecote"), QStringLiteral("Quillmoor"));
}

// Each menu as one line: its title, then its items, "-" for a separator.
QStringList menuLines(const QMenuBar* bar)
{
    QStringList lines;
    // A top-level separator becomes a line of its own, "-", as between the Tools and Help menus in
    // the expected list.
    for (const QAction* top : bar->actions()) {
        if (top->isSeparator()) {
            lines << QStringLiteral("-");
            continue;
        }
        // Titles and items keep their '&' marks. For example, a File menu holding New, a separator
        // and Exit yields "&File|&New|-|&Exit".
        QStringList items{top->text()};
        for (const QAction* item : top->menu()->actions())
            items << (item->isSeparator() ? QStringLiteral("-") : item->text());
        lines << items.join(QLatin1Char('|'));
    }
    return lines;
}

// Returns the first item, in menu order, whose text equals `text` once every '&' is removed from
// both, so "Save all layers" finds "Save &all layers". Top-level actions without a menu are
// skipped, and nullptr comes back when nothing matches.
QAction* menuItem(const QMenuBar* bar, const QString& text)
{
    for (const QAction* top : bar->actions()) {
        if (top->menu()) {
            for (QAction* item : top->menu()->actions()) {
                if (QString(item->text()).remove(QLatin1Char('&')) == QString(text).remove(QLatin1Char('&')))
                    return item;
            }
        }
    }
    return nullptr;
}

// Collects what the application reports instead of showing message boxes, for one test.
struct ReportCollector {
    // The lambda captures `this`, so the collector must outlive every report made while it is
    // installed; the destructor puts the empty reporter back.
    ReportCollector()
    {
        app()->setErrorReporter([this](const QString& message) { messages << message; });
    }
    ~ReportCollector() { app()->setErrorReporter({}); }
    static quill::Application* app()
    {
        return qobject_cast<quill::Application*>(QCoreApplication::instance());
    }

    QStringList messages;
};

// Fails on its first call with a std::exception, on its second with a plain int, then succeeds.
class ThrowingReceiver : public QObject {
  public:
    // `calls` is incremented before any throw, so it counts failed calls too. Call 1 throws
    // std::runtime_error, call 2 throws the int 42, and call 3 onwards return normally.
    void fail()
    {
        ++calls;
        if (calls == 1)
            throw std::runtime_error("The file could not be read.");
        if (calls == 2)
            throw 42;
    }

    // Only QEvent::User reaches fail(); every other event goes to QObject::event so the object's
    // normal handling is kept. Returning true marks the user event as handled.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        fail();
        return true;
    }

    int calls = 0;
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before every test function. Syncing writes the cleared store out before the next window
    // reads it, so values seeded by an earlier slot or run cannot leak in.
    void init()
    {
        QSettings store = programStore();
        store.clear();
        store.sync();
    }

    // The title names the stack's file ("Untitled" without one), with the modified mark, then the
    // application title.
    void titleIsProgramNameAndVersion()
    {
        // "[*]" is Qt's placeholder for the window-modified mark, which is shown only while the
        // window is modified.
        MainWindow window;
        const QString expected = QStringLiteral("Quillmoor ") + QLatin1String(quill::buildVersion);
        QCOMPARE(window.windowTitle(), QStringLiteral("Untitled[*] - ") + expected);
        QCOMPARE(QApplication::applicationDisplayName(), expected);
        QCOMPARE(window.versionString(), QLatin1String(quill::buildVersion));
        // The version must be exactly four dot-separated decimal numbers.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(window.versionString())
                    .hasMatch());
    }

    // Each row's tag is the slider's objectName, which the test function looks up through
    // currentDataTag. The one step column is checked against both the single step and the page
    // step.
    void slidersHaveDesignedRanges_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("value");
        QTest::newRow("sliderTransp") << 0 << 255 << 16 << 0;
        QTest::newRow("sliderMagn") << 0 << 1000 << 100 << 0;
        QTest::newRow("sliderZoom") << 1 << 2000 << 100 << 100;
    }

    void slidersHaveDesignedRanges()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, step);
        QFETCH(int, value);
        MainWindow window;
        // The data tag doubles as the object name, so a renamed slider makes findChild return null
        // and the QVERIFY below fail.
        const auto* slider = window.findChild<QSlider*>(QLatin1String(QTest::currentDataTag()));
        QVERIFY(slider);
        QCOMPARE(slider->orientation(), Qt::Horizontal);
        QCOMPARE(slider->minimum(), minimum);
        QCOMPARE(slider->maximum(), maximum);
        QCOMPARE(slider->singleStep(), step);
        QCOMPARE(slider->pageStep(), step);
        QCOMPARE(slider->value(), value);
    }

    // Row tags are check box object names. Only the alpha channel box starts ticked.
    void checkBoxesShowCaptionOnTheLeft_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("checkBoxVisible") << "Visible" << false;
        QTest::newRow("checkBoxCrop") << "Cropped" << false;
        QTest::newRow("checkBoxVisBox") << "Visible Box" << false;
        QTest::newRow("checkBoxLock") << "Locked" << false;
        QTest::newRow("checkBoxMask") << "Mask" << false;
        QTest::newRow("checkBoxMagn") << "Magnify layer" << false;
        QTest::newRow("checkBoxShowBox") << "Show Layers Box" << false;
        QTest::newRow("checkBoxQual") << "Best Quality" << false;
        QTest::newRow("checkBoxAlpha") << "Alpha Channel" << true;
    }

    void checkBoxesShowCaptionOnTheLeft()
    {
        QFETCH(QString, caption);
        QFETCH(bool, ticked);
        MainWindow window;
        const auto* box = window.findChild<QCheckBox*>(QLatin1String(QTest::currentDataTag()));
        QVERIFY(box);
        QCOMPARE(box->text(), caption);
        QCOMPARE(box->isChecked(), ticked);
        // The RightToLeft layout direction places the caption to the left of the box.
        QCOMPARE(box->layoutDirection(), Qt::RightToLeft);
    }

    // The hint column is compared with each button's tool tip.
    void layerButtonsHaveCaptionsAndHints_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::newRow("buttonAdd") << "Add"
                                   << "Add new layer";
        QTest::newRow("buttonIns") << "Ins"
                                   << "Insert new layer";
        QTest::newRow("buttonDel") << "Del"
                                   << "Remove layer";
        QTest::newRow("buttonMerge") << "Merge"
                                     << "Merge selected layers";
        QTest::newRow("buttonUp") << "Up"
                                  << "Move Up";
        QTest::newRow("buttonDown") << "Down"
                                    << "Move Down";
        QTest::newRow("buttonRot") << "Rotate"
                                   << "Rotate layer";
    }

    void layerButtonsHaveCaptionsAndHints()
    {
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        MainWindow window;
        const auto* button = window.findChild<QPushButton*>(QLatin1String(QTest::currentDataTag()));
        QVERIFY(button);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->toolTip(), hint);
    }

    // Combo box indices equal the enum values cast to int, so reordering BlendOp or MagnifyStyle
    // without reordering the lists breaks these lookups. The operation list must hold exactly
    // blendOpCount entries.
    void panelHoldsItsListsAndLabels()
    {
        MainWindow window;
        const auto* operations = window.findChild<QComboBox*>(QStringLiteral("comboBoxOper"));
        QVERIFY(operations);
        QCOMPARE(operations->count(), quill::blendOpCount);
        QCOMPARE(operations->itemText(int(quill::BlendOp::Normal)), QStringLiteral("Normal"));
        QCOMPARE(operations->itemText(int(quill::BlendOp::Sub)), QStringLiteral("Sub (Difference)"));
        QCOMPARE(operations->itemText(int(quill::BlendOp::Max)), QStringLiteral("MAX (Lighten)"));
        QCOMPARE(operations->itemText(int(quill::BlendOp::InverseColorDodge)),
                 QStringLiteral("InverseColorDodge"));
        QCOMPARE(operations->itemText(int(quill::BlendOp::Luminosity)), QStringLiteral("Luminosity"));

        const auto* styles = window.findChild<QComboBox*>(QStringLiteral("comboBoxMagn"));
        QVERIFY(styles);
        QCOMPARE(styles->count(), 2);
        QCOMPARE(styles->itemText(int(quill::MagnifyStyle::Rectangle)), QStringLiteral("Rectangle"));
        QCOMPARE(styles->itemText(int(quill::MagnifyStyle::Ellipse)), QStringLiteral("Ellipse"));

        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("label4"))->text(), QStringLiteral("()"));
        QCOMPARE(window.findChild<QGroupBox*>(QStringLiteral("groupBoxLayers"))->title(),
                 QStringLiteral("Layers"));
        QCOMPARE(window.findChild<QGroupBox*>(QStringLiteral("groupBoxParameters"))->title(),
                 QStringLiteral(" Selected Layer "));
        // The left panel has a fixed width of 241 pixels.
        QCOMPARE(window.findChild<QWidget*>(QStringLiteral("panel1"))->width(), 241);

        const auto* grid = window.findChild<QListWidget*>(QStringLiteral("thumbnailGrid"));
        QVERIFY(grid);
        QCOMPARE(grid->viewMode(), QListView::IconMode);
        QCOMPARE(grid->selectionMode(), QAbstractItemView::ExtendedSelection);

        QWidget* view = window.layerViewWidget();
        QVERIFY(view);
        QCOMPARE(view->objectName(), QStringLiteral("layerView"));
        // The layer view sits directly inside panel2.
        QCOMPARE(view->parentWidget()->objectName(), QStringLiteral("panel2"));
    }

    // The expected lines keep the '&' marks, so a changed mnemonic fails the first comparison as
    // well as the uniqueness loop below.
    void menusHoldTheirItemsInOrder()
    {
        MainWindow window;
        const QStringList expected{
            "&File|&New|&Open...|Open as &Layer...|&Recent files|&Save...|-|Loa&d all layers...|Save &all layers|"
            "Sa&ve all layers as...|-|Save &merged layers...|-|&Exit",
            "&Edit|&Undo|&Redo|-|&Copy|&Paste|-|Remove &layer|Re&name layer",
            "&View|Zoom &in|Zoom &out|&Fit in window|&Actual size (100 %)",
            "&Tools|Remove &Noise|&Color Adjust ...|&Effects ...|Negative &image|-|Add &Text Layer|E&dit Text Layer...",
            "-",
            "&Help|&Email us ...|&Web page ...|&About",
        };
        QCOMPARE(menuLines(window.menuBar()), expected);
        // Every menu and item has its own mnemonic within its menu.
        for (const QString& line : expected) {
            QSet<QChar> keys;
            // mid(1) drops the menu title, so only items within one menu are compared. The lone
            // "-" line splits into one element and so checks nothing.
            for (const QString& item : line.split(QLatin1Char('|')).mid(1)) {
                if (item == QLatin1String("-"))
                    continue;
                const qsizetype at = item.indexOf(QLatin1Char('&'));
                // Every item needs an '&' that is not its last character, so it has a mnemonic
                // letter.
                QVERIFY2(at >= 0 && at + 1 < item.size(), qPrintable(item));
                // The letters are lowered before comparing, so 'A' and 'a' count as the same key.
                QVERIFY2(!keys.contains(item[at + 1].toLower()), qPrintable(item));
                keys.insert(item[at + 1].toLower());
            }
        }
        QCOMPARE(menuItem(window.menuBar(), "Open as Layer...")->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
        QCOMPARE(menuItem(window.menuBar(), "Copy")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
        QCOMPARE(menuItem(window.menuBar(), "Paste")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
        // The desktop's usual keys.
        const std::pair<const char*, QKeySequence> shortcuts[] = {
            {"&New", QKeySequence(Qt::CTRL | Qt::Key_N)},
            {"&Open...", QKeySequence(Qt::CTRL | Qt::Key_O)},
            {"Save all layers", QKeySequence(Qt::CTRL | Qt::Key_S)},
            {"Save all layers as...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
            {"&Exit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
            {"Remove layer", QKeySequence(Qt::Key_Delete)},
            {"Zoom in", QKeySequence(Qt::CTRL | Qt::Key_Equal)},
            {"Zoom out", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
            {"Fit in window", QKeySequence(Qt::CTRL | Qt::Key_0)},
            {"Actual size (100 %)", QKeySequence(Qt::CTRL | Qt::Key_1)},
        };
        // menuItem strips '&', so names with or without the mark, such as "&New" and "Save all
        // layers", both match.
        for (const auto& [item, keys] : shortcuts)
            QCOMPARE(menuItem(window.menuBar(), item)->shortcut(), keys);
        QCOMPARE(menuItem(window.menuBar(), "&Undo")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        // Redo must carry both keys. Only their presence is checked, not their order or the number
        // of shortcuts.
        const QList<QKeySequence> redoKeys = menuItem(window.menuBar(), "&Redo")->shortcuts();
        QVERIFY(redoKeys.contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
        QVERIFY(redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
    }

    // The stored settings are read when the window is built and all five are written when "&Exit"
    // closes it, including the ones that were never changed.
    void exitClosesAndWritesSettings()
    {
        {
            // The store lives in its own block so it is destroyed, and its values flushed, before
            // the window reads them.
            QSettings store = programStore();
            store.setValue(QStringLiteral("Options/ShowSuggestions"), QStringLiteral("0"));
            store.setValue(QStringLiteral("Text/Font size"), QStringLiteral("12"));
            store.setValue(QStringLiteral("Text/Font style"), QStringLiteral("0101"));
        }
        MainWindow window;
        // The stored text "12" reads as the integer 12, and "0" turns suggestions off.
        QCOMPARE(window.settings().textFontSize, 12);
        QVERIFY(!window.settings().showSuggestions);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Changed on the window's own settings object after it is shown; the exit path must write
        // this value out.
        window.settings().textFontName = QStringLiteral("Liberation Serif");

        // trigger() runs the Exit action directly, without a key press or a click.
        menuItem(window.menuBar(), QStringLiteral("&Exit"))->trigger();
        QVERIFY(!window.isVisible());

        QSettings store = programStore();
        QCOMPARE(store.value(QStringLiteral("Options/ShowSuggestions")).toString(), QStringLiteral("0"));
        // Text/Color was never seeded, yet it is written as "0" because every value is saved,
        // default or not.
        QCOMPARE(store.value(QStringLiteral("Text/Color")).toString(), QStringLiteral("0"));
        QCOMPARE(store.value(QStringLiteral("Text/Font name")).toString(),
                 QStringLiteral("Liberation Serif"));
        QCOMPARE(store.value(QStringLiteral("Text/Font size")).toString(), QStringLiteral("12"));
        QCOMPARE(store.value(QStringLiteral("Text/Font style")).toString(), QStringLiteral("0101"));
    }

    // Saving the settings can fail (here the settings file's place is taken by a folder): the
    // failure is reported and the window closes all the same.
    void closeReportsFailedSaveAndStillCloses()
    {
        // The settings file is removed if present, and a folder is made at its path, so writing
        // the settings fails.
        const QString fileName = programStore().fileName();
        QVERIFY(QFile::remove(fileName) || !QFile::exists(fileName));
        QVERIFY(QDir().mkpath(fileName));
        ReportCollector reports;
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // No settings could be read, so the suggestions dialog of a first start comes first.
        answerModal(QStringLiteral("suggestionsDialog"), [](QDialog& dialog) { dialog.accept(); });
        // close() still succeeds after the save fails.
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        // Exactly one report, naming the settings path.
        QCOMPARE(reports.messages.size(), 1);
        QVERIFY2(reports.messages.front().contains(fileName), qPrintable(reports.messages.front()));
        // Removes the folder so the next slot's init can clear a normal store.
        QVERIFY(QDir(fileName).removeRecursively());
    }

    // An exception that leaves an event handler ends in the application's notify: it is reported
    // and the message loop goes on. A thrown object that is no std::exception has an empty message.
    void notifyReportsExceptionFromEventHandler()
    {
        // sendEvent delivers each event synchronously through the application's notify. The first
        // event's report is the runtime_error's text, the second's thrown int gives an empty
        // report, and the third succeeds and reports nothing.
        ReportCollector reports;
        ThrowingReceiver receiver;
        for (int i = 0; i < 3; ++i) {
            QEvent event(QEvent::User);
            QCoreApplication::sendEvent(&receiver, &event);
        }
        QCoreApplication::processEvents();
        // A count of 3 proves that the receiver was still reached after the two earlier throws.
        QCOMPARE(receiver.calls, 3);
        QCOMPARE(reports.messages, (QStringList{QStringLiteral("The file could not be read."), QString()}));
    }

    // A guarded handler is stopped where it is called, so a real click raises no toolkit warning
    // about a half-handled mouse event, and the next click works.
    void guardedHandlerReportsExceptionOfAClick()
    {
        // The same sequence as above, through a signal. guarded wraps fail with the receiver as
        // context, and the receiver is also the connection's context, so the connection ends with
        // it.
        ReportCollector reports;
        ThrowingReceiver receiver;
        QPushButton button(QStringLiteral("Fail"));
        QObject::connect(&button, &QPushButton::clicked, &receiver,
                         quill::guarded(&receiver, &ThrowingReceiver::fail));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(receiver.calls, 3);
        QCOMPARE(reports.messages, (QStringList{QStringLiteral("The file could not be read."), QString()}));
    }
};

int main(int argc, char** argv)
{
    return runWindowTest<MainWindowTest>(argc, argv);
}

#include "MainWindow_qtest.moc"
