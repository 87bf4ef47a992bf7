#pragma once

#include <QStringList>

class QSettings;

namespace quill {

inline constexpr int maxRecentFiles = 10;

// The list with `path` (made absolute) moved or added to the front, without repeats, and cut to
// maxRecentFiles.
QStringList withRecentFile(QStringList files, const QString& path);
// The list without `path`.
QStringList withoutRecentFile(QStringList files, const QString& path);

// The files opened and saved last, newest first, kept in the settings store beside the user's
// preferences ("Recent/Files"). They are written whenever they change, not only at close, so
// that a second window or a crash loses none.
QStringList readRecentFiles();
QStringList readRecentFiles(const QSettings& store);
void writeRecentFiles(const QStringList& files);
void writeRecentFiles(QSettings& store, const QStringList& files);

} // namespace quill
