// The "&Tools" commands and the layer panel's "Rotate" in the real main window: each acts on the
// current layer's picture, opens the preview dialog with its pages, and Rotate's dialog starts
// locked while the menus' do not.

#include <functional>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/DialogDriver.h"
#include "app/MainWindow.h"
#include "app/ModalDialogs.h"
#include "app/WindowTestMain.h"
#include "pixels/Bitmap.h"
#include "processing/NumberField.h"
#include "processing/PreviewDialog.h"
#include "processing/PreviewPageWidget.h"

using quill::Bitmap;
using quill::MainWindow;
using quill::PixelFormat;
using quill::PreviewDialog;

namespace {

// A shown, activated window whose layer 0 holds a 10 x 8 picture: black in columns 0 to 4, red
// 200, green 100, blue 50 in columns 5 to 9.
struct Window {
    MainWindow window;

    Window()
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("The main window did not appear");
        // Activation blanks the view; the picture comes after it.
        QTest::qWait(50);
        picture().allocate(10, 8, PixelFormat::Rgb24);
        picture().fill(double(quill::makeColor(200, 100, 50)));
        picture().fillRect(0, 0, 4, 7, 0);
        window.layerView().update();
    }

    Bitmap& picture() { return window.layerView().getWorkBitmap(); }
    quill::Rgb pixel(int x, int y) { return reinterpret_cast<const quill::Rgb*>(picture().getScanLine(y))[x]; }

    void trigger(const QString& text)
    {
        for (QAction* top : window.menuBar()->actions())
            if (top->menu())
                for (QAction* item : top->menu()->actions())
                    if (QString(item->text()).remove(QLatin1Char('&')) == QString(text).remove(QLatin1Char('&'))) {
                        item->trigger();
                        return;
                    }
        qFatal("No menu item %s", qPrintable(text));
    }
};

// Runs `handle` on the preview dialog once `open` shows it; false when it never came.
bool whileOpen(const std::function<void()>& open, const std::function<void(PreviewDialog&)>& handle)
{
    bool handled = false;
    std::function<void()> poll = [&] {
        if (auto* dialog = qobject_cast<PreviewDialog*>(QApplication::activeModalWidget())) {
            handled = true;
            handle(*dialog);
            return;
        }
        QTimer::singleShot(10, poll);
    };
    QTimer::singleShot(0, poll);
    open();
    return handled;
}

QStringList tabTitles(const PreviewDialog& dialog)
{
    const auto* tabs = dialog.findChild<QTabWidget*>();
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    return titles;
}

bool locked(const PreviewDialog& dialog)
{
    return dialog.options() != 0;
}

void press(PreviewDialog& dialog, QDialogButtonBox::StandardButton which)
{
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

} // namespace

class MainWindowToolsTest : public QObject {
    Q_OBJECT

  private slots:
    void negativeInvertsTheCurrentLayer()
    {
        Window w;
        w.trigger(QStringLiteral("Negative image"));
        QVERIFY((w.pixel(7, 3) == quill::Rgb{255 - 50, 255 - 100, 255 - 200}));
        QVERIFY((w.pixel(2, 3) == quill::Rgb{255, 255, 255}));
    }

    // A colour picture is made black and white only once the user agreed; a black-and-white one
    // is not asked about.
    void removeNoiseAsksThenMakesTheLayerBlackAndWhite()
    {
        Window w;
        DialogDriver cancel;
        cancel.answer(QMessageBox::Cancel);
        w.trigger(QStringLiteral("Remove Noise"));
        QVERIFY(cancel.finished());
        QCOMPARE(w.picture().getPixelFormat(), PixelFormat::Rgb24);
        QVERIFY((w.pixel(7, 0) == quill::Rgb{50, 100, 200}));

        DialogDriver agree;
        agree.answer(QMessageBox::Ok);
        w.trigger(QStringLiteral("Remove Noise"));
        QVERIFY(agree.finished());
        QCOMPARE(w.picture().getPixelFormat(), PixelFormat::Gray1);
        QCOMPARE(w.picture().getWidth(), 10);

        DialogDriver none;
        w.trigger(QStringLiteral("Remove Noise"));
        QCOMPARE(none.dialogsSeen(), 0);
    }

    // OK names the page it applies. A setting changed on another page is not dropped unnoticed:
    // OK asks, "Go back" returns to the dialog, "Apply ... alone" applies the shown page.
    void colorAdjustOkNamesItsPageAndAsksAboutOtherPages()
    {
        Window w;
        QStringList okTexts;
        QStringList questions;
        QVERIFY(whileOpen([&] { w.trigger(QStringLiteral("Color Adjust ...")); },
                          [&](PreviewDialog& dialog) {
                              QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
                              okTexts << ok->text();
                              dialog.page(quill::PreviewPage::Contrast)->findChild<quill::NumberField*>()->setValue(40);
                              dialog.setCurrentPage(quill::PreviewPage::Gamma);
                              okTexts << ok->text();
                              for (QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
                                  answerModal(QStringLiteral("onePageBox"), [&, answer](QDialog& box) {
                                      questions << static_cast<QMessageBox&>(box).informativeText();
                                      static_cast<QMessageBox&>(box).button(answer)->click();
                                  });
                                  ok->click();
                                  if (answer == QMessageBox::Cancel)
                                      okTexts << (dialog.isVisible() ? QStringLiteral("still open") : QString());
                              }
                          }));
        QCOMPARE(okTexts, (QStringList{"Apply Contrast", "Apply Gamma", "still open"}));
        QCOMPARE(questions.size(), 2);
        QVERIFY2(questions[0].contains(QStringLiteral("Contrast")), qPrintable(questions[0]));
        // Gamma at its default changes nothing; the contrast was not applied.
        QVERIFY((w.pixel(7, 0) == quill::Rgb{50, 100, 200}));
    }

    void colorAdjustShowsItsPagesAndCancelChangesNothing()
    {
        Window w;
        QStringList titles;
        bool wasLocked = true;
        QVERIFY(whileOpen([&] { w.trigger(QStringLiteral("Color Adjust ...")); },
                          [&](PreviewDialog& dialog) {
                              titles = tabTitles(dialog);
                              wasLocked = locked(dialog);
                              dialog.setCurrentPage(quill::PreviewPage::Gamma);
                              dialog.page(quill::PreviewPage::Gamma)->findChild<QSlider*>()->setValue(300);
                              press(dialog, QDialogButtonBox::Cancel);
                          }));
        QCOMPARE(titles, (QStringList{"Contrast", "HSV", "HSL", "RGB", "Equalize", "FFT", "Gamma", "Sharpen"}));
        QVERIFY(!wasLocked);
        QVERIFY((w.pixel(7, 0) == quill::Rgb{50, 100, 200}));
    }

    void effectsShowsItsPagesAndOkApplies()
    {
        Window w;
        QStringList titles;
        QVERIFY(whileOpen([&] { w.trigger(QStringLiteral("Effects ...")); },
                          [&](PreviewDialog& dialog) {
                              titles = tabTitles(dialog);
                              dialog.setCurrentPage(quill::PreviewPage::Morph);
                              press(dialog, QDialogButtonBox::Ok);
                          }));
        QCOMPARE(titles, (QStringList{"User filter", "Bump map", "Lens", "Wave", "Morph", "Rotate"}));
        // The morph page's default, erosion by one pixel, moves the dark edge one column right.
        QVERIFY((w.pixel(5, 4) == quill::Rgb{0, 0, 0}));
        QVERIFY((w.pixel(6, 4) == quill::Rgb{50, 100, 200}));
    }

    void rotateTurnsPictureAndAlphaInALockedDialogOfOnePage()
    {
        Window w;
        QVERIFY(!w.picture().getHasAlphaChannel());
        bool hadAlpha = false, wasLocked = false, tabsShown = true;
        QStringList titles;
        QVERIFY(whileOpen([&] { w.window.findChild<QPushButton*>(QStringLiteral("buttonRot"))->click(); },
                          [&](PreviewDialog& dialog) {
                              hadAlpha = w.picture().getHasAlphaChannel();
                              wasLocked = locked(dialog);
                              tabsShown = dialog.findChild<QTabBar*>()->isVisible();
                              titles = tabTitles(dialog);
                              dialog.page(quill::PreviewPage::Rotate)->findChild<quill::NumberField*>()->setValue(90);
                              press(dialog, QDialogButtonBox::Ok);
                          }));
        QVERIFY(hadAlpha);
        QVERIFY(wasLocked);
        QVERIFY(!tabsShown);
        QCOMPARE(titles, QStringList{"Rotate"});
        QCOMPARE(w.picture().getWidth(), 8);
        QCOMPARE(w.picture().getHeight(), 10);
        QVERIFY(w.picture().getHasAlphaChannel());
        QCOMPARE(w.picture().getAlphaChannel().getWidth(), 8);
        // The menus' component keeps its own options: its dialog does not start locked.
        bool menuLocked = true;
        QVERIFY(whileOpen([&] { w.trigger(QStringLiteral("Effects ...")); },
                          [&](PreviewDialog& dialog) {
                              menuLocked = locked(dialog);
                              press(dialog, QDialogButtonBox::Cancel);
                          }));
        QVERIFY(!menuLocked);
    }
};

int main(int argc, char** argv)
{
    // The suggestions dialog would otherwise wait for an answer when a window closes.
    return runWindowTest<MainWindowToolsTest>(argc, argv, [] {
        QSettings(QStringLiteral("Brindlecote"), QStringLiteral("Quillmoor"))
            .setValue(QStringLiteral("Options/ShowSuggestions"), QStringLiteral("0"));
    });
}

#include "MainWindowTools_qtest.moc"
