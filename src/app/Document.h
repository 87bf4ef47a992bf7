#pragma once

#include <QObject>
#include <QString>

namespace quill {

// The layer stack seen as a document: the layers file it was loaded from or last saved to, and
// whether it changed since. Commands report their changes through markModified; loading or saving
// the whole stack calls setClean. The window title, the unsaved-changes question and the recovery
// copies follow the signals.
class Document : public QObject {
    Q_OBJECT

  public:
    explicit Document(QObject* parent = nullptr) : QObject(parent) {}

    // Empty while the stack has no file.
    const QString& filePath() const { return m_filePath; }
    // The file's name without its folder, or "Untitled".
    QString displayName() const;
    bool isModified() const { return m_modified; }
    // Grows with every reported change, so a copy can tell whether it is still current.
    quint64 changeCount() const { return m_changeCount; }

    void markModified();
    // The stack now matches the file (empty: a new stack without a file).
    void setClean(const QString& filePath);

  signals:
    void modifiedChanged(bool modified);
    void filePathChanged(const QString& filePath);
    // Every reported change, also while the document is modified already.
    void changed();

  private:
    QString m_filePath;
    bool m_modified = false;
    quint64 m_changeCount = 0;
};

} // namespace quill
