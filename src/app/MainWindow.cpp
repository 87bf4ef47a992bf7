#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMetaObject>
#include <QScreen>

#include "app/Application.h"
#include "app/SuggestionsDialog.h"
#include "app/VersionInfo.h"
#include "platform/PictureIO.h"

namespace quill {

namespace {
constexpr QSize designedSize(1040, 803);
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    buildControls();

    m_versionString = readVersionString();
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmoor ") + m_versionString);
    m_settings = readSettings();
    setWindowTitle(QApplication::applicationDisplayName());

    // The size the window returns to when it is no longer maximised.
    resize(designedSize);
    move(screen()->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow() = default;

// The window counts as activated once, when it is first shown; the call is queued so that it
// runs from the message loop once the window is on screen.
void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    QMetaObject::invokeMethod(this, guarded(this, &MainWindow::formActivate), Qt::QueuedConnection);
}

// Every way of closing the window comes here. The close goes ahead even when saving the settings
// fails; the failure is reported.
void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    Application::runGuarded([this] { formClose(); });
}

// The suggestions dialog comes first, so that "Don't show this message." is stored at once.
void MainWindow::formClose()
{
    if (m_settings.showSuggestions) {
        SuggestionsDialog suggestionsDialog(m_versionString, this);
        suggestionsDialog.setDontShowAgain(false);
        suggestionsDialog.exec();
        m_settings.showSuggestions = !suggestionsDialog.dontShowAgain();
    }
    writeSettings(m_settings);
}

void MainWindow::exitClick()
{
    close();
}

} // namespace quill
