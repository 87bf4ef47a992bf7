#pragma once

#include <functional>

#include <QApplication>
#include <QString>

namespace quill {

// The application object. Every event goes through notify, so an exception that leaves a
// handler ends there: it is reported and the message loop runs on with whatever state the
// handler left.
class Application : public QApplication {
    Q_OBJECT

public:
    using ErrorReporter = std::function<void(const QString& message)>;

    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Replaces the message box, so tests can see the report without a modal dialog.
    void setErrorReporter(ErrorReporter reporter);

    // The message of the exception being handled; empty for a thrown object that is not a
    // std::exception. Call only inside a catch block.
    static QString currentExceptionMessage();

    // The standard error box: the application title as caption, the message as text.
    static void showErrorMessage(const QString& message);

private:
    void report(const QString& message);

    ErrorReporter m_reporter;
    bool m_reporting = false;
};

} // namespace quill
