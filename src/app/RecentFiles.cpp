/*
 * Keeps the recent-file list as a plain list of paths. The with/without helpers return edited
 * copies, and the read and write pairs move the list to and from the program's settings store,
 * either a given one or one opened for the call.
 */
#include "app/RecentFiles.h"

#include "app/Settings.h"

#include <QFileInfo>
#include <QSettings>

namespace quill {

namespace {

const QString recentFilesKey = QStringLiteral("Recent/Files");

} // namespace

QStringList withRecentFile(QStringList files, const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removing the absolute path before prepending is what keeps repeats out; withoutRecentFile
    // compares the path as given, without making it absolute.
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > maxRecentFiles)
        files.removeLast();
    return files;
}

QStringList withoutRecentFile(QStringList files, const QString& path)
{
    files.removeAll(path);
    return files;
}

// Anything but a list of texts (a damaged or hand-edited store) reads as no files; a single
// text is a list of one.
QStringList readRecentFiles(const QSettings& store)
{
    const QVariant value = store.value(recentFilesKey);
    QStringList files;
    if (value.typeId() == QMetaType::QStringList)
        files = value.toStringList();
    else if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
        files << value.toString();
    files.removeAll(QString());
    files.removeDuplicates();
    return files.mid(0, maxRecentFiles);
}

QStringList readRecentFiles()
{
    const QSettings store = programStore();
    return readRecentFiles(store);
}

void writeRecentFiles(QSettings& store, const QStringList& files)
{
    store.setValue(recentFilesKey, files);
    // Synced at once, so another window that reads the store sees the change.
    store.sync();
}

void writeRecentFiles(const QStringList& files)
{
    QSettings store = programStore();
    writeRecentFiles(store, files);
}

} // namespace quill
