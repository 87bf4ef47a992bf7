#pragma once

#include "layers/LayerStack.h"

#include <QDateTime>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace quill {

class Document;

// A recovery copy left by a session that ended without closing (its program crashed or was
// killed). Holding it keeps other starting instances from offering the same copy.
struct AbandonedCopy {
    QString layersFile;
    // The layers file the stack belonged to; empty when it had none.
    QString originalFile;
    QDateTime written;
    std::unique_ptr<QLockFile> claim;
};

// Crash recovery: while the document has unsaved changes, a copy of the stack is written every
// few minutes, on a worker thread, to a layers file of this session in the recovery folder. The
// copy goes when the document becomes clean and when the session ends normally; one that is
// still there at a later start is offered back (claimAbandoned). A lock file held for the
// session's life tells a live session's copy from an abandoned one.
class CrashRecovery : public QObject {
    Q_OBJECT

  public:
    using Snapshot = LayerStack;
    // Copies the stack on the user-interface thread; the worker writes the copy.
    using SnapshotMaker = std::function<Snapshot()>;

    static constexpr std::chrono::milliseconds defaultInterval = std::chrono::minutes(3);

    CrashRecovery(Document& document, SnapshotMaker makeSnapshot, QObject* parent = nullptr);
    // Waits for a running write, then removes this session's copy.
    ~CrashRecovery() override;

    // <the user's application data folder>/recovery.
    static QString folder();
    // This session's copy (it exists only once written).
    QString copyPath() const { return base_ + QStringLiteral(".lyr"); }

    // Time from the first unsaved change to the next copy.
    void setInterval(std::chrono::milliseconds interval) { timer_.setInterval(interval); }
    std::chrono::milliseconds interval() const { return timer_.intervalAsDuration(); }

    // Starts a copy at once when the stack has changes the last copy lacks and no copy is being
    // written; returns whether it started.
    bool writeNow();
    bool isWriting() const { return writing_.valid(); }
    // Ends the session normally: waits for a running write and removes this session's copy.
    void discardCopy();

    // Copies of sessions that are gone, newest first, each claimed for this session.
    static std::vector<AbandonedCopy> claimAbandoned();
    // Keeps a copy that was just restored (and its claim) until this session's own copy holds
    // the changes or they stop mattering (the document becomes clean, the session ends normally),
    // so a second crash right after a restore loses nothing. Writes this session's copy at once.
    void keepRestoredUntilCopied(AbandonedCopy copy);
    // Deletes an offered copy with its files and lets its claim go.
    static void remove(AbandonedCopy& copy);

  signals:
    void copyWritten(const QString& path);
    void copyFailed(const QString& message);

  private:
    void documentChanged();
    void documentModifiedChanged(bool modified);
    void writeFinished(quint64 changeCount, const std::optional<QString>& error);
    bool holdSessionLock();
    void removeCopyFiles();
    void dropRestored();

    Document& document_;
    SnapshotMaker makeSnapshot_;
    QTimer timer_;
    QString base_;
    std::unique_ptr<QLockFile> lock_;
    std::future<void> writing_;
    quint64 copiedChangeCount_ = 0;
    // The document became clean while a copy was being written: that copy goes once it is done.
    bool removeAfterWrite_ = false;
    std::optional<AbandonedCopy> restored_;
};

} // namespace quill
