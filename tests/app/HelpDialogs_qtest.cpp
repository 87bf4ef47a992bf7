/*
 * Tests the help menu's links and the about and suggestions dialogs of a main window. A
 * LinkCatcher takes over the mailto and https schemes, so links are recorded instead of leaving
 * the program. answerModal scripts each modal dialog before the command that opens it runs. The
 * suggestions tests rely on init clearing the program's stored settings, so that each test begins
 * as a first start.
 */
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include "app/Links.h"
#include "app/MainWindow.h"
#include "app/ModalDialogs.h"
#include "app/WindowTestMain.h"
#include "app/WindowTestSupport.h"

using quill::MainWindow;

using windowtest::menuItem;
using windowtest::programStore;

namespace {

// Takes the links the program hands to the desktop, instead of a mail program or browser.
class LinkCatcher : public QObject {
    Q_OBJECT

  public:
    // Registering for both schemes sends every link the program opens with them to open instead of
    // to the desktop.
    LinkCatcher()
    {
        for (const char* scheme : {"mailto", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // Unregistering both schemes hands them back to the desktop once the catcher is gone, before
    // the next test.
    ~LinkCatcher() override
    {
        for (const char* scheme : {"mailto", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    // Links in the order they were opened; tests compare the list as a whole.
    QList<QUrl> opened;

  public slots:
    void open(const QUrl& url) { opened << url; }
};

// Closes a window; when the suggestions dialog comes, ticks its box as asked and confirms it.
// Returns whether it came.
bool closeAnsweringSuggestions(MainWindow& window, bool dontShowAgain)
{
    bool shown = false;
    // The answer is scheduled before close because the dialog comes during close and would
    // otherwise wait for input.
    QPointer<QTimer> answer = answerModal(QStringLiteral("suggestionsDialog"), [&](QDialog& dialog) {
        shown = true;
        // qFatal ends the whole test run, not just this test.
        if (childOf<QCheckBox>(dialog, "checkBox1")->isChecked())
            qFatal("The box starts cleared");
        childOf<QCheckBox>(dialog, "checkBox1")->setChecked(dontShowAgain);
        childOf<QPushButton>(dialog, "buttonOk")->click();
    });
    window.close();
    // The QPointer reads null once the timer is gone. When the dialog never came, this removes the
    // still-pending answer so it cannot catch a later dialog.
    delete answer.data();
    return shown;
}

} // namespace

class HelpDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void init()
    {
        // Clearing and syncing the stored settings makes every test start like a first start,
        // which the suggestions dialog depends on.
        QSettings store = programStore();
        store.clear();
        store.sync();
    }

    // Mail subjects and the web link carry the version: "(Quillmoor " + version + ")".
    void linksCarryTheVersion()
    {
        // A fixed version keeps the expected links literal.
        const QString version = QStringLiteral("1.1.8.10");
        QCOMPARE(quill::feedbackMailLink(version),
                 QStringLiteral("mailto:support@brindlecote.example?subject=Feedback (Quillmoor 1.1.8.10)"));
        QCOMPARE(
            quill::suggestionsMailLink(version),
            QStringLiteral("mailto:support@brindlecote.example?subject=Suggestions (Quillmoor 1.1.8.10)"));
        QCOMPARE(quill::webPageLink(version),
                 QStringLiteral("https://www.brindlecote.example/quillmoor?clickfrom=quillmoor_1.1.8.10"));
    }

    void helpItemsOpenTheLinks()
    {
        LinkCatcher links;
        MainWindow window;
        menuItem(window.menuBar(), QStringLiteral("Email us ..."))->trigger();
        menuItem(window.menuBar(), QStringLiteral("Web page ..."))->trigger();
        // Each menu item opens exactly one link, in the order the items were triggered.
        QCOMPARE(links.opened.size(), 2);
        QCOMPARE(links.opened[0].scheme(), QStringLiteral("mailto"));
        // Fully decoded, the query shows the subject's spaces and brackets as typed.
        QCOMPARE(links.opened[0].query(QUrl::FullyDecoded), QStringLiteral("subject=Feedback (Quillmoor ") +
                                                                window.versionString() + QStringLiteral(")"));
        QCOMPARE(links.opened[1], QUrl(quill::webPageLink(window.versionString())));
    }

    // The about box shows the version read at start-up; its address labels open the links.
    void aboutShowsTheVersion()
    {
        LinkCatcher links;
        MainWindow window;
        QString version;
        // Scheduled before the trigger because the about box is modal. The trigger returns only
        // after the box closes, so version is filled by the time of the checks below.
        answerModal(QStringLiteral("aboutDialog"), [&](QDialog& dialog) {
            version = childOf<QLabel>(dialog, "label4")->text();
            QTest::mouseClick(childOf<QLabel>(dialog, "label7"), Qt::LeftButton);
            QTest::mouseClick(childOf<QLabel>(dialog, "label9"), Qt::LeftButton);
            childOf<QPushButton>(dialog, "buttonOk")->click();
        });
        menuItem(window.menuBar(), QStringLiteral("About"))->trigger();
        QCOMPARE(version, window.versionString());
        // The mail link is parsed tolerantly because its subject holds unescaped spaces.
        QCOMPARE(links.opened, (QList<QUrl>{QUrl(quill::webPageLink(version)),
                                            QUrl(quill::feedbackMailLink(version), QUrl::TolerantMode)}));
    }

    // First close after a first start: the suggestions dialog comes. Left clear, it comes again;
    // once ticked, the setting is stored at that close and it stops.
    void suggestionsStopOnceTicked()
    {
        {
            // Each window lives in its own scope, so it is destroyed before the stored setting is
            // read.
            MainWindow window;
            window.show();
            QVERIFY(closeAnsweringSuggestions(window, false));
        }
        // Left clear, the stored value is "1". Once ticked it becomes "0", and the third window
        // closes without the dialog.
        QCOMPARE(programStore().value(QStringLiteral("Options/ShowSuggestions")).toString(),
                 QStringLiteral("1"));
        {
            MainWindow window;
            window.show();
            QVERIFY(closeAnsweringSuggestions(window, true));
        }
        QCOMPARE(programStore().value(QStringLiteral("Options/ShowSuggestions")).toString(),
                 QStringLiteral("0"));
        {
            MainWindow window;
            window.show();
            QVERIFY(!closeAnsweringSuggestions(window, false));
        }
    }

    // The address in the suggestions dialog opens the suggestions mail.
    void suggestionsAddressOpensTheMail()
    {
        LinkCatcher links;
        MainWindow window;
        window.show();
        QString address;
        answerModal(QStringLiteral("suggestionsDialog"), [&](QDialog& dialog) {
            address = childOf<QLabel>(dialog, "label2")->text();
            QTest::mouseClick(childOf<QLabel>(dialog, "label2"), Qt::LeftButton);
            // The dialog is accepted directly rather than through its OK button; the click on the
            // label is what opens the mail.
            dialog.accept();
        });
        window.close();
        // The label shows the address in capitals, while the link opened is the suggestions mail
        // link for this window's version.
        QCOMPARE(address, QStringLiteral("SUPPORT@BRINDLECOTE.EXAMPLE"));
        QCOMPARE(links.opened, QList<QUrl>{QUrl(quill::suggestionsMailLink(window.versionString()))});
    }
};

int main(int argc, char** argv)
{
    return runWindowTest<HelpDialogsTest>(argc, argv);
}

#include "HelpDialogs_qtest.moc"
