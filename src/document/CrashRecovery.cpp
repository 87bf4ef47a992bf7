/*
 * Keeps an on-disk recovery copy of a document with unsaved changes. Document::changed starts a
 * single-shot timer, and its timeout calls writeNow, which takes the session lock and a snapshot
 * on this thread and leaves the file writing to a std::async worker. The worker queues
 * writeFinished back to this object, which records the copied change count, emits copyWritten or
 * copyFailed, and restarts the timer while newer changes remain. Each copy is a .lyr file and a
 * .origin note sharing one base name; a .lock file with that base marks the session as live.
 */
#include "document/CrashRecovery.h"

#include "document/Document.h"
#include "document/StackFile.h"
#include "layers/Layer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMetaObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <exception>

namespace quill {

namespace {

const QString layersSuffix = QStringLiteral(".lyr");
const QString originSuffix = QStringLiteral(".origin");
const QString lockSuffix = QStringLiteral(".lock");

// A lock is taken over only when the process that made it is gone, however old the lock is.
std::unique_ptr<QLockFile> makeLock(const QString& base)
{
    auto lock = std::make_unique<QLockFile>(base + lockSuffix);
    lock->setStaleLockTime(0);
    return lock;
}

QString readOrigin(const QString& base)
{
    QFile file(base + originSuffix);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Empty when the note is missing or unreadable, the same as a copy of a stack without a file.
    return QString::fromUtf8(file.readAll());
}

void writeOrigin(const QString& base, const QString& originalFile)
{
    QSaveFile file(base + originSuffix);
    // QSaveFile replaces the note only on commit, so a failed write leaves any earlier note whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(originalFile.toUtf8()) < 0 || !file.commit())
        throw std::runtime_error("The recovery note " + file.fileName().toStdString() +
                                 " could not be written: " + file.errorString().toStdString());
}

// Runs on the worker: the snapshot belongs to it alone. Raw blocks keep every picture exactly, an
// empty one included, and cost less time than PNG.
void writeCopy(const CrashRecovery::Snapshot& snapshot, const QString& base, const QString& originalFile)
{
    // A throw from the stack save skips the note, and the error reaches writeFinished.
    saveStackFile(snapshot, base + layersSuffix, rawCodec);
    writeOrigin(base, originalFile);
}

QString exceptionText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

CrashRecovery::CrashRecovery(Document& document, SnapshotMaker makeSnapshot, QObject* parent)
    : QObject(parent), document_(document), makeSnapshot_(std::move(makeSnapshot)),
      base_(QDir(folder()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)))
{
    timer_.setSingleShot(true);
    timer_.setInterval(defaultInterval);
    // Because the timer is single-shot and documentChanged never restarts a running one, the
    // interval counts from the first change the last copy lacks, not from the latest change.
    connect(&timer_, &QTimer::timeout, this, [this] { writeNow(); });
    connect(&document, &Document::changed, this, &CrashRecovery::documentChanged);
    connect(&document, &Document::modifiedChanged, this, &CrashRecovery::documentModifiedChanged);
}

CrashRecovery::~CrashRecovery()
{
    discardCopy();
}

QString CrashRecovery::folder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("recovery"));
}

void CrashRecovery::documentChanged()
{
    // While a write runs, writeFinished restarts the timer instead.
    if (!timer_.isActive() && !isWriting())
        timer_.start();
}

void CrashRecovery::keepRestoredUntilCopied(AbandonedCopy copy)
{
    restored_ = std::move(copy);
    // When nothing new needs copying, writeNow returns false and restored_ stays until the
    // document becomes clean or discardCopy runs.
    writeNow();
}

void CrashRecovery::dropRestored()
{
    if (!restored_)
        return;
    remove(*restored_);
    restored_.reset();
}

void CrashRecovery::documentModifiedChanged(bool modified)
{
    if (modified)
        return;
    dropRestored();
    timer_.stop();
    // A running write cannot be stopped, so its files are removed when it finishes.
    if (isWriting())
        removeAfterWrite_ = true;
    else
        removeCopyFiles();
}

bool CrashRecovery::writeNow()
{
    // After removeCopyFiles, copiedChangeCount_ is 0, while a modified document has a count of at
    // least 1, so the next call always writes.
    if (!document_.isModified() || isWriting() || document_.changeCount() == copiedChangeCount_)
        return false;
    // Taken before the snapshot, so a change made during the write leaves the counts unequal, and
    // writeFinished schedules another copy.
    const quint64 changeCount = document_.changeCount();
    std::shared_ptr<Snapshot> snapshot;
    try {
        if (!holdSessionLock())
            throw std::runtime_error("the recovery folder " + folder().toStdString() + " cannot be written");
        snapshot = std::make_shared<Snapshot>(makeSnapshot_());
    } catch (...) {
        emit copyFailed(exceptionText(std::current_exception()));
        // A missing lock or a failed snapshot is retried after one interval.
        timer_.start();
        return false;
    }
    removeAfterWrite_ = false;
    // The worker posts its result to this object; the destructor waits for the worker first.
    writing_ = std::async(std::launch::async, [this, snapshot, base = base_, origin = document_.filePath(),
                                                changeCount] {
        std::optional<QString> error;
        try {
            writeCopy(*snapshot, base, origin);
        } catch (...) {
            error = exceptionText(std::current_exception());
        }
        // The result is queued, so writeFinished runs on this object's thread, never on the
        // worker.
        QMetaObject::invokeMethod(
            this, [this, changeCount, error] { writeFinished(changeCount, error); }, Qt::QueuedConnection);
    });
    return true;
}

void CrashRecovery::writeFinished(quint64 changeCount, const std::optional<QString>& error)
{
    // discardCopy's get() leaves writing_ invalid, so a result that arrives afterwards is ignored.
    if (!writing_.valid())
        return; // discardCopy waited for this write and removed the copy already
    // Frees the future so isWriting turns false; the worker has caught every exception already.
    writing_.get();
    if (removeAfterWrite_) {
        removeAfterWrite_ = false;
        removeCopyFiles();
    } else if (error) {
        emit copyFailed(*error);
    } else {
        copiedChangeCount_ = changeCount;
        dropRestored();
        emit copyWritten(copyPath());
    }
    if (document_.isModified() && document_.changeCount() != copiedChangeCount_)
        timer_.start();
}

void CrashRecovery::discardCopy()
{
    timer_.stop();
    // Blocks until the worker finishes, so no file is written after the removal.
    if (writing_.valid())
        writing_.get();
    removeAfterWrite_ = false;
    removeCopyFiles();
    dropRestored();
    // Releasing the lock deletes the lock file, so no later start takes this session for a live
    // one.
    if (lock_)
        lock_->unlock();
    lock_.reset();
}

bool CrashRecovery::holdSessionLock()
{
    // The lock is taken with the first write and held until discardCopy.
    if (lock_ && lock_->isLocked())
        return true;
    if (!QDir().mkpath(folder()))
        return false;
    lock_ = makeLock(base_);
    // Does not wait: fails at once while another process holds the lock.
    return lock_->tryLock(0);
}

void CrashRecovery::removeCopyFiles()
{
    QFile::remove(base_ + layersSuffix);
    QFile::remove(base_ + originSuffix);
    // Forces the next writeNow to write again.
    copiedChangeCount_ = 0;
}

std::vector<AbandonedCopy> CrashRecovery::claimAbandoned()
{
    std::vector<AbandonedCopy> copies;
    const QDir dir(folder());
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*") + layersSuffix}, QDir::Files)) {
        // completeBaseName drops only the last suffix, so "id.lyr" gives the base "id", and the
        // lock and note paths follow from it.
        const QString base = dir.filePath(file.completeBaseName());
        auto claim = makeLock(base);
        // Succeeds when there is no lock file or its process is gone; the claim held in the result
        // keeps other instances away.
        if (!claim->tryLock(0))
            continue; // a running session's copy
        copies.push_back({file.absoluteFilePath(), readOrigin(base), file.lastModified(), std::move(claim)});
    }
    std::sort(copies.begin(), copies.end(),
              [](const AbandonedCopy& a, const AbandonedCopy& b) { return a.written > b.written; });
    return copies;
}

void CrashRecovery::remove(AbandonedCopy& copy)
{
    // Strips ".lyr" to get the base that the note shares.
    const QString base = copy.layersFile.chopped(layersSuffix.size());
    QFile::remove(copy.layersFile);
    QFile::remove(base + originSuffix);
    if (copy.claim)
        copy.claim->unlock();
}

} // namespace quill
