#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <stdexcept>

class QWidget;

namespace quill {

// The user cancelled work that ran in the background. Nothing was changed; commands let it pass
// and the application reports it to no one.
class OperationCancelled : public std::runtime_error {
  public:
    OperationCancelled() : std::runtime_error("Cancelled") {}
};

// Work on more bytes than this may take longer than a user waits for a frozen window (about
// 0.2 s for the slowest filters), so it goes to a worker thread.
qint64 backgroundWorkBytes();
// Tests lower it to send small pictures to the worker too.
void setBackgroundWorkBytes(qint64 bytes);

// Runs `work` and returns when it is done; an exception of `work` is thrown again here. Work of
// `bytes` above backgroundWorkBytes() runs on a worker thread while the window keeps painting:
// a window-modal progress dialog named "backgroundProgress" with a Cancel button shows after a
// moment, and input meant for any other window is dropped meanwhile (not queued for later).
// Cancel throws OperationCancelled at once. `work` must therefore own everything it reads and
// writes (copies, never the window's stack), or the caller must wait for what it still reads before
// it lets the window change that (the processors copy the current picture so): a cancelled work is left to stop on its own (its
// banded loops see the worker's CancelFlag raised and throw WorkCancelled at their next band),
// its result dropped, and then `discard` runs (on whichever thread sees it last) to undo what it left
// outside memory, such as a file it wrote.
void runLongWork(QWidget* parent, const QString& label, qint64 bytes, std::function<void()> work,
                 std::function<void()> discard = {});

// Builds the progress dialog for works whose window is `parent` ahead of them, at a moment the
// window is idle, so that the first long work does not pay for it.
void prepareProgressDialog(QWidget* parent);

// How many cancelled works are still running on their workers.
int unfinishedCancelledWork();

// Writes a file through runLongWork: `write` writes a whole file at the path it is given. In the
// background that is a new file beside `path` with the same extension, which replaces `path` only
// once it is complete, so that a cancelled or failed write leaves the old file whole.
void writeFileInBackground(QWidget* parent, const QString& label, qint64 bytes, const QString& path,
                           std::function<void(const QString& target)> write);

} // namespace quill
