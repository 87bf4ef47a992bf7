#pragma once

#include <functional>
#include <utility>

#include <QApplication>
#include <QString>

namespace quill {

// The application object. Every event goes through notify, so an exception that leaves a
// handler ends there: it is reported and the message loop runs on with whatever state the
// handler left. Handlers connected through guarded() are caught where they are called instead:
// the toolkit's own frames are built without unwinding cleanups, so an exception crossing them
// leaks what they hold.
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

    // Reports the exception being handled through the running application. Call only inside a
    // catch block.
    static void reportCurrentException();

    template <class Handler> static void runGuarded(Handler&& handler) noexcept
    {
        try {
            std::forward<Handler>(handler)();
        } catch (...) {
            reportCurrentException();
        }
    }

  private:
    void report(const QString& message);

    ErrorReporter reporter_;
    bool reporting_ = false;
};

// A slot for connect() that calls receiver->handler(args...) under Application::runGuarded.
template <class Receiver, class... Args> auto guarded(Receiver* receiver, void (Receiver::*handler)(Args...))
{
    return [receiver, handler](Args... args) {
        Application::runGuarded([&] { (receiver->*handler)(args...); });
    };
}

} // namespace quill
