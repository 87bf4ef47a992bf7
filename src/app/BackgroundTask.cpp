#include "app/BackgroundTask.h"

#include "pixels/WorkCancellation.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quill {

namespace {

// About a third of a megapixel: the slowest filters take some 0.2 s on that many bytes.
qint64 workBytesThreshold = 1'000'000;

// What the worker and the window share: the worker sets `finished`; the window sets `abandoned`
// when the user cancelled before it saw the work finish, and raises `cancel` so that the work's
// banded loops stop at their next band.
struct SharedTask {
    std::mutex mutex;
    CancelFlag cancel;
    bool finished = false;
    bool abandoned = false;
    std::exception_ptr failure;
    std::function<void()> work;
    std::function<void()> discard;

    void runOnWorker()
    {
        try {
            const ScopedCancelFlag cancellable(cancel);
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        bool dropped = false;
        {
            const std::lock_guard lock(mutex);
            finished = true;
            dropped = abandoned;
        }
        if (dropped)
            runDiscard();
    }

    // Marks the work abandoned; true when it had finished already (the caller discards).
    bool abandon()
    {
        cancel.raise();
        const std::lock_guard lock(mutex);
        abandoned = true;
        return finished;
    }

    bool isFinished()
    {
        const std::lock_guard lock(mutex);
        return finished;
    }

    void runDiscard() noexcept
    {
        try {
            if (discard)
                discard();
        } catch (...) {
            // What a cancelled work leaves behind is tidied up at best effort.
        }
    }
};

// Workers whose result was dropped run to their end on their own; the program waits for them
// when it ends, so none is cut off inside a library.
class AbandonedWorkers {
  public:
    ~AbandonedWorkers()
    {
        for (auto& [thread, task] : workers_)
            thread.join();
    }

    void add(std::thread thread, std::shared_ptr<SharedTask> task)
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(workers_, [](auto& entry) {
            if (!entry.second->isFinished())
                return false;
            entry.first.join();
            return true;
        });
        workers_.emplace_back(std::move(thread), std::move(task));
    }

    int unfinished()
    {
        const std::lock_guard lock(mutex_);
        return int(std::count_if(workers_.begin(), workers_.end(),
                                 [](auto& entry) { return !entry.second->isFinished(); }));
    }

  private:
    std::mutex mutex_;
    std::vector<std::pair<std::thread, std::shared_ptr<SharedTask>>> workers_;
};

AbandonedWorkers& abandonedWorkers()
{
    static AbandonedWorkers workers;
    return workers;
}

// Drops input and close requests meant for any window but the progress dialog: commands must
// not run on the stack the worker's result goes to, nor wait in a queue until it is done.
class InputBlocker : public QObject {
  public:
    explicit InputBlocker(QWidget* allowed) : allowed_(allowed) { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!isBlockedType(event->type()) || isAllowed(receiver))
            return false;
        event->ignore();
        return true;
    }

  private:
    static bool isBlockedType(QEvent::Type type)
    {
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Drop:
        case QEvent::Close:
            return true;
        default:
            return false;
        }
    }

    bool isAllowed(QObject* receiver) const
    {
        if (!allowed_)
            return false;
        if (auto* widget = qobject_cast<QWidget*>(receiver))
            return widget->window() == allowed_;
        if (auto* window = qobject_cast<QWindow*>(receiver))
            return window == allowed_->windowHandle();
        return false;
    }

    QPointer<QWidget> allowed_;
};

constexpr int dialogDelayMilliseconds = 200;

// The progress dialog is kept from one work to the next, one at a time, for the window it is modal
// to. The first one built in a program costs the window some 70 ms (its widgets, their style and
// fonts, its native window, its first paint), which prepareProgressDialog lets an idle moment pay.
QPointer<QProgressDialog> keptDialog;
// While a work waits behind it, the kept dialog is not replaced.
bool keptDialogInUse = false;

QProgressDialog& buildProgressDialog(QWidget* parent)
{
    delete keptDialog.data();
    auto* dialog = new QProgressDialog(QString(), QStringLiteral("&Cancel"), 0, 0, parent);
    dialog->setObjectName(QStringLiteral("backgroundProgress"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    // Shown by the work's own timer only: the dialog's timer would show it from idle.
    dialog->reset();
    keptDialog = dialog;
    static bool cleanupAdded = false;
    if (!parent && !std::exchange(cleanupAdded, true)) {
        // A dialog of no window goes with the application, which widgets must not outlive.
        qAddPostRoutine([] { delete keptDialog.data(); });
    }
    return *dialog;
}

QProgressDialog& progressDialogFor(QWidget* parent)
{
    if (keptDialog && keptDialog->parentWidget() == parent)
        return *keptDialog;
    return buildProgressDialog(parent);
}

// Waits in an event loop until the task finishes or the user cancels; true on cancel.
bool waitForTask(QWidget* parent, const QString& label, SharedTask& task)
{
    QProgressDialog& progress = progressDialogFor(parent);
    keptDialogInUse = true;
    const auto released = qScopeGuard([] { keptDialogInUse = false; });
    progress.reset();
    progress.setLabelText(label);
    // Quick work ends before the dialog would flash up.
    QTimer showLater;
    showLater.setSingleShot(true);
    QObject::connect(&showLater, &QTimer::timeout, &progress, [&progress] { progress.show(); });
    showLater.start(dialogDelayMilliseconds);
    const InputBlocker blocker(&progress);

    QEventLoop loop;
    bool cancelled = false;
    const auto cancel = [&] {
        cancelled = true;
        loop.quit();
    };
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, cancel);
    QObject::connect(&progress, &QDialog::rejected, &loop, cancel);
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (task.isFinished())
            loop.quit();
    });
    poll.start();
    loop.exec();
    progress.hide();
    return cancelled;
}

// A hidden file beside `path` with the same extension (the writers tell the format by it), new for
// each save so that a cancelled save still finishing never meets the next one.
QString partialPath(const QString& path)
{
    const QFileInfo info(path);
    static int count = 0;
    return info.dir().filePath(QStringLiteral(".%1.part%2-%3.%4")
                                   .arg(info.completeBaseName())
                                   .arg(QDateTime::currentMSecsSinceEpoch())
                                   .arg(++count)
                                   .arg(info.suffix()));
}

// Files a save replaced, removed on threads of their own: a filesystem takes tens of milliseconds
// to free the blocks of a large file, which the window would wait for. The program waits for them
// when it ends.
class ReplacedFiles {
  public:
    ~ReplacedFiles()
    {
        for (Removal& removal : removals_)
            removal.thread.join();
    }

    void remove(std::string path)
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(removals_, [](Removal& removal) {
            if (!removal.done->load())
                return false;
            removal.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([path = std::move(path), done] {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            done->store(true);
        });
        removals_.push_back({std::move(thread), std::move(done)});
    }

  private:
    struct Removal {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex_;
    std::vector<Removal> removals_;
};

ReplacedFiles& replacedFiles()
{
    static ReplacedFiles files;
    return files;
}

void moveOver(const QString& from, const QString& to)
{
    const std::string source = QFile::encodeName(from).toStdString();
    const std::string target = QFile::encodeName(to).toStdString();
    // A second name keeps the old file's blocks while the new file takes its place in one step, so
    // that they are freed on another thread; where there is no old file or the filesystem has no
    // links, the rename frees them here.
    std::string kept = QFile::encodeName(partialPath(to) + QStringLiteral(".replaced")).toStdString();
    std::error_code error;
    std::filesystem::create_hard_link(target, kept, error);
    if (error)
        kept.clear();
    std::filesystem::rename(source, target, error);
    if (!error) {
        if (!kept.empty())
            replacedFiles().remove(std::move(kept));
        return;
    }
    if (!kept.empty()) {
        std::error_code ignored;
        std::filesystem::remove(kept, ignored);
    }
    QFile::remove(from);
    throw std::runtime_error(QStringLiteral("Could not put the saved file in place of \"%1\": %2")
                                 .arg(to, QString::fromLocal8Bit(error.message()))
                                 .toStdString());
}

} // namespace

void prepareProgressDialog(QWidget* parent)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || keptDialogInUse ||
        (keptDialog && keptDialog->parentWidget() == parent))
        return;
    QProgressDialog& dialog = buildProgressDialog(parent);
    // Laid out, its native window made and painted once off screen: what a first showing costs.
    dialog.adjustSize();
    dialog.winId();
    dialog.grab();
}

int unfinishedCancelledWork()
{
    return abandonedWorkers().unfinished();
}

qint64 backgroundWorkBytes()
{
    return workBytesThreshold;
}

void setBackgroundWorkBytes(qint64 bytes)
{
    workBytesThreshold = bytes;
}

void runLongWork(QWidget* parent, const QString& label, qint64 bytes, std::function<void()> work,
                 std::function<void()> discard)
{
    if (bytes <= workBytesThreshold || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        work();
        return;
    }
    auto task = std::make_shared<SharedTask>();
    task->work = std::move(work);
    task->discard = std::move(discard);
    std::thread worker([task] { task->runOnWorker(); });
    if (waitForTask(parent, label, *task)) {
        if (task->abandon()) {
            worker.join();
            task->runDiscard();
        } else {
            abandonedWorkers().add(std::move(worker), task);
        }
        throw OperationCancelled();
    }
    worker.join();
    if (task->failure)
        std::rethrow_exception(task->failure);
}

void writeFileInBackground(QWidget* parent, const QString& label, qint64 bytes, const QString& path,
                           std::function<void(const QString& target)> write)
{
    if (bytes <= workBytesThreshold) {
        write(path);
        return;
    }
    const QString partial = partialPath(path);
    try {
        runLongWork(
            parent, label, bytes, [write, partial] { write(partial); }, [partial] { QFile::remove(partial); });
    } catch (const OperationCancelled&) {
        throw;
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    moveOver(partial, path);
}

} // namespace quill
