/*
 * Keeps a recovery copy of a modified document under a base name made from a random UUID in the
 * recovery folder. A change starts a single-shot timer; its timeout takes a snapshot on this
 * object's thread, and a std::async worker writes it as a raw-codec layers file plus an origin
 * note holding the document's path. The worker posts back to writeFinished, which records the
 * change count copied so an unchanged document is not written twice, and restarts the timer for
 * changes made meanwhile. A lock file held for the session marks its copy as live, and
 * claimAbandoned takes over the copies whose lock it can get.
 */
#include "app/CrashRecovery.h"

#include "app/Document.h"
#include "layers/Layer.h"
#include "layers/LayersFile.h"
#include "layers/LayersFileFormat.h"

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
    // A missing or unreadable note gives an empty origin rather than an error, so claimAbandoned
    // still lists the copy.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void writeOrigin(const QString& base, const QString& originalFile)
{
    // QSaveFile replaces the note only on commit, so a failed write leaves any earlier note whole.
    QSaveFile file(base + originSuffix);
    if (!file.open(QIODevice::WriteOnly) || file.write(originalFile.toUtf8()) < 0 || !file.commit())
        throw std::runtime_error("The recovery note " + file.fileName().toStdString() +
                                 " could not be written: " + file.errorString().toStdString());
}

// Runs on the worker: the snapshot belongs to it alone. Raw blocks keep every picture exactly, an
// empty one included, and cost less time than PNG.
void writeCopy(const CrashRecovery::Snapshot& snapshot, const QString& base, const QString& originalFile)
{
    // The snapshot keeps owning the layers; this list only borrows them for the write.
    std::vector<const Layer*> layers;
    layers.reserve(snapshot.size());
    for (const auto& layer : snapshot)
        layers.push_back(layer.get());
    // The layers file goes first, so a failure there throws before any origin note is written.
    writeLayersFile((base + layersSuffix).toStdString(), layers, rawCodec);
    writeOrigin(base, originalFile);
}

// Rethrows to reach what(); an exception not derived from std::exception reads "unknown error".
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
    : QObject(parent), m_document(document), m_makeSnapshot(std::move(makeSnapshot)),
      m_base(QDir(folder()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)))
{
    // Single-shot and not restarted by documentChanged while it runs, so steady editing still gets
    // a copy every interval instead of postponing it.
    m_timer.setSingleShot(true);
    m_timer.setInterval(defaultInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] { writeNow(); });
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
    if (!m_timer.isActive() && !isWriting())
        m_timer.start();
}

void CrashRecovery::keepRestoredUntilCopied(AbandonedCopy copy)
{
    // The restored copy stays on disk until writeFinished drops it after the first new copy; if
    // the document is clean, writeNow writes nothing and it stays until the document is saved or
    // discarded.
    m_restored = std::move(copy);
    writeNow();
}

void CrashRecovery::dropRestored()
{
    if (!m_restored)
        return;
    remove(*m_restored);
    m_restored.reset();
}

void CrashRecovery::documentModifiedChanged(bool modified)
{
    if (modified)
        return;
    dropRestored();
    m_timer.stop();
    // A write in flight would leave its files after they were removed here, so writeFinished
    // removes them instead.
    if (isWriting())
        m_removeAfterWrite = true;
    else
        removeCopyFiles();
}

bool CrashRecovery::writeNow()
{
    // Example: the last copy was taken at count 5 and nothing changed since, so the count is still
    // 5 and no write starts.
    if (!m_document.isModified() || isWriting() || m_document.changeCount() == m_copiedChangeCount)
        return false;
    // Read before the snapshot, so a change made after it raises the count and leads to another
    // write.
    const quint64 changeCount = m_document.changeCount();
    std::shared_ptr<Snapshot> snapshot;
    try {
        if (!holdSessionLock())
            throw std::runtime_error("the recovery folder " + folder().toStdString() + " cannot be written");
        snapshot = std::make_shared<Snapshot>(m_makeSnapshot());
    } catch (...) {
        emit copyFailed(exceptionText(std::current_exception()));
        // A missing lock or a failed snapshot is reported and tried again one interval later.
        m_timer.start();
        return false;
    }
    m_removeAfterWrite = false;
    // The worker posts its result to this object; the destructor waits for the worker first.
    m_writing = std::async(std::launch::async, [this, snapshot, base = m_base, origin = m_document.filePath(),
                                                changeCount] {
        std::optional<QString> error;
        try {
            writeCopy(*snapshot, base, origin);
        } catch (...) {
            error = exceptionText(std::current_exception());
        }
        // Queued, so writeFinished runs on this object's thread rather than the worker's.
        QMetaObject::invokeMethod(
            this, [this, changeCount, error] { writeFinished(changeCount, error); }, Qt::QueuedConnection);
    });
    return true;
}

void CrashRecovery::writeFinished(quint64 changeCount, const std::optional<QString>& error)
{
    if (!m_writing.valid())
        return; // discardCopy waited for this write and removed the copy already
    // The lambda catches everything itself, so get() only empties m_writing here.
    m_writing.get();
    if (m_removeAfterWrite) {
        m_removeAfterWrite = false;
        removeCopyFiles();
    } else if (error) {
        emit copyFailed(*error);
    } else {
        // Clearing the restored copy only now means a failed write never loses it.
        m_copiedChangeCount = changeCount;
        dropRestored();
        emit copyWritten(copyPath());
    }
    // Changes made while the worker was busy were not timed, since documentChanged skips a running
    // write.
    if (m_document.isModified() && m_document.changeCount() != m_copiedChangeCount)
        m_timer.start();
}

void CrashRecovery::discardCopy()
{
    m_timer.stop();
    // Waiting first keeps the worker from writing files after they are removed; its queued
    // writeFinished then finds m_writing empty and returns.
    if (m_writing.valid())
        m_writing.get();
    m_removeAfterWrite = false;
    removeCopyFiles();
    dropRestored();
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

bool CrashRecovery::holdSessionLock()
{
    if (m_lock && m_lock->isLocked())
        return true;
    if (!QDir().mkpath(folder()))
        return false;
    m_lock = makeLock(m_base);
    // A zero timeout fails at once instead of waiting when another process holds this base's lock.
    return m_lock->tryLock(0);
}

void CrashRecovery::removeCopyFiles()
{
    QFile::remove(m_base + layersSuffix);
    QFile::remove(m_base + originSuffix);
    // Zero lets the next change be copied, since markModified always leaves the count above zero.
    m_copiedChangeCount = 0;
}

std::vector<AbandonedCopy> CrashRecovery::claimAbandoned()
{
    std::vector<AbandonedCopy> copies;
    const QDir dir(folder());
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*") + layersSuffix}, QDir::Files)) {
        // completeBaseName drops the last suffix, giving the base shared by the copy's lock and
        // origin note.
        const QString base = dir.filePath(file.completeBaseName());
        auto claim = makeLock(base);
        if (!claim->tryLock(0))
            continue; // a running session's copy
        // The claim travels with the copy, keeping other sessions from claiming it until remove
        // unlocks it.
        copies.push_back({file.absoluteFilePath(), readOrigin(base), file.lastModified(), std::move(claim)});
    }
    // Newest copy first.
    std::sort(copies.begin(), copies.end(),
              [](const AbandonedCopy& a, const AbandonedCopy& b) { return a.written > b.written; });
    return copies;
}

void CrashRecovery::remove(AbandonedCopy& copy)
{
    const QString base = copy.layersFile.chopped(layersSuffix.size());
    QFile::remove(copy.layersFile);
    QFile::remove(base + originSuffix);
    if (copy.claim)
        copy.claim->unlock();
}

} // namespace quill
