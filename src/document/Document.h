#pragma once

#include <QObject>
#include <QString>

namespace quill {

// The layer stack seen as a document: the layers file it was loaded from or last saved to, and
// whether it changed since. The edit history reports changes (markModified) and a return to the
// saved state by undo or redo (markUnmodified); loading or saving the whole stack calls setClean.
// The window title, the unsaved-changes question and the recovery copies follow the signals.
class Document : public QObject {
    Q_OBJECT

  public:
    explicit Document(QObject* parent = nullptr) : QObject(parent) {}

    // Empty while the stack has no file.
    const QString& filePath() const { return filePath_; }
    // The file's name without its folder, or "Untitled".
    QString displayName() const;
    bool isModified() const { return modified_; }
    // Grows with every reported change, so a copy can tell whether it is still current.
    quint64 changeCount() const { return changeCount_; }

    void markModified();
    // The stack now matches the file (empty: a new stack without a file).
    void setClean(const QString& filePath);
    // The stack is back in the state of its file; the file stays.
    void markUnmodified();
    // The stack belongs to another file without a change of the modified mark (a load taken back).
    void setFilePath(const QString& filePath);

  signals:
    void modifiedChanged(bool modified);
    void filePathChanged(const QString& filePath);
    // Every reported change, also while the document is modified already.
    void changed();
    // setClean was called: the stack as it is now is the saved one.
    void cleaned();

  private:
    QString filePath_;
    bool modified_ = false;
    quint64 changeCount_ = 0;
};

} // namespace quill
