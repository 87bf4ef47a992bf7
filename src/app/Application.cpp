#include "app/Application.h"

#include "app/BackgroundTask.h"

#include <exception>

#include <QMessageBox>
#include <QtGlobal>

namespace quill {

// The names place the user's data folder (recovery copies) and tie the windows to the installed
// desktop entry and its icon.
Application::Application(int& argc, char** argv) : QApplication(argc, argv), reporter_(&showErrorMessage)
{
    setOrganizationName(QStringLiteral("Brindlecote"));
    setApplicationName(QStringLiteral("Quillmoor"));
    setDesktopFileName(QStringLiteral("quillmoor"));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
    }
    return false;
}

void Application::setErrorReporter(ErrorReporter reporter)
{
    reporter_ = reporter ? std::move(reporter) : ErrorReporter(&showErrorMessage);
}

QString Application::currentExceptionMessage()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QString();
    }
}

void Application::showErrorMessage(const QString& message)
{
    QMessageBox::critical(activeWindow(), applicationDisplayName(), message);
}

void Application::reportCurrentException()
{
    // Work the user cancelled is no failure.
    try {
        throw;
    } catch (const OperationCancelled&) {
        return;
    } catch (...) {
    }
    const QString message = currentExceptionMessage();
    if (auto* app = qobject_cast<Application*>(QCoreApplication::instance()))
        app->report(message);
    else
        qWarning("Quillmoor: %s", qUtf8Printable(message));
}

// The message box runs its own event loop; an exception raised again inside it (a failing
// paint, say) goes to the log instead of stacking up one box after another.
void Application::report(const QString& message)
{
    if (reporting_) {
        qWarning("Quillmoor: %s", qUtf8Printable(message));
        return;
    }
    reporting_ = true;
    try {
        reporter_(message);
    } catch (...) {
        qWarning("Quillmoor: %s", qUtf8Printable(message));
    }
    reporting_ = false;
}

} // namespace quill
