/*
 * Holds the file path, the modified mark and a change count for the layer stack. markModified and
 * markUnmodified both raise the count, but emit modifiedChanged only when the mark actually flips.
 */
#include "document/Document.h"

#include <QFileInfo>

namespace quill {

QString Document::displayName() const
{
    return filePath_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(filePath_).fileName();
}

void Document::markModified()
{
    ++changeCount_;
    if (!modified_) {
        modified_ = true;
        emit modifiedChanged(true);
    }
    emit changed();
}

void Document::setClean(const QString& filePath)
{
    setFilePath(filePath);
    markUnmodified();
    emit cleaned();
}

void Document::markUnmodified()
{
    // Raised here too, so a copy made before an undo back to the saved state no longer counts as
    // current.
    ++changeCount_;
    if (modified_) {
        modified_ = false;
        emit modifiedChanged(false);
    }
}

void Document::setFilePath(const QString& filePath)
{
    if (filePath != filePath_) {
        filePath_ = filePath;
        emit filePathChanged(filePath_);
    }
}

} // namespace quill
