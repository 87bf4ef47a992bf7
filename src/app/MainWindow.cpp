#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMetaObject>
#include <QScreen>
#include <QTimer>

#include "app/AppIcon.h"
#include "app/BackgroundTask.h"
#include "app/Application.h"
#include "app/PictureIO.h"
#include "app/SuggestionsDialog.h"
#include "app/VersionInfo.h"
#include "document/Document.h"

namespace quill {

namespace {
constexpr QSize designedSize(1040, 803);
// After the window's first showing and the start of the session.
constexpr int progressDialogDelay = 300;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    // First, before the recent files read the same store: the toolkit parses a settings file
    // once per process, and only the first reader learns that it is damaged.
    settings_ = readSettings();
    buildControls();

    versionString_ = readVersionString();
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmoor ") + versionString_);
    setWindowIcon(QIcon::fromTheme(QStringLiteral("quillmoor"), appIcon()));
    setUpDocument();
    followStackChanges();

    // The size the window returns to when it is no longer maximised.
    resize(designedSize);
    move(screen()->availableGeometry().center() - rect().center());
}

// The stack's last changes (its layers going) reach no half-destroyed window.
MainWindow::~MainWindow()
{
    layerView_->setStackChangeHandler({});
}

// The window's screen, or its screen's device pixel ratio, changed: the thumbnails follow.
bool MainWindow::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    bool ratioMayChange = event->type() == QEvent::ScreenChangeInternal;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    ratioMayChange = ratioMayChange || event->type() == QEvent::DevicePixelRatioChange;
#endif
    if (ratioMayChange && thumbnailGrid)
        followThumbnailRatio();
    return handled;
}

// The window counts as activated once, when it is first shown; the call is queued so that it
// runs from the message loop once the window is on screen. The session (recovery offer, files
// of the command line) starts right after, on the activated view.
void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (activated_)
        return;
    activated_ = true;
    QMetaObject::invokeMethod(this, guarded(this, &MainWindow::formActivate), Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, guarded(this, &MainWindow::startSession), Qt::QueuedConnection);
    // Built while the window waits for the user, not when the first long work starts.
    QTimer::singleShot(progressDialogDelay, this, [this] { prepareProgressDialog(this); });
}

// Every way of closing the window comes here. Unsaved changes are asked about first; Cancel there,
// or a save that fails, keeps the window open. Past that the close goes ahead even when saving the
// settings fails; the failure is reported.
void MainWindow::closeEvent(QCloseEvent* event)
{
    bool proceed = false;
    Application::runGuarded([&] { proceed = maybeSaveChanges(QStringLiteral("closing")); });
    if (!proceed) {
        event->ignore();
        return;
    }
    event->accept();
    Application::runGuarded([this] { formClose(); });
    recovery_->discardCopy();
}

// The suggestions dialog comes first, so that "Don't show this message." is stored at once.
void MainWindow::formClose()
{
    if (settings_.showSuggestions) {
        SuggestionsDialog suggestionsDialog(versionString_, this);
        suggestionsDialog.setDontShowAgain(false);
        suggestionsDialog.exec();
        settings_.showSuggestions = !suggestionsDialog.dontShowAgain();
    }
    writeSettings(settings_);
}

void MainWindow::exitClick()
{
    close();
}

} // namespace quill
