/*
 * Tracks the document's file path, modified flag and change count; modifiedChanged and
 * filePathChanged fire only when those values actually change, while changed fires on every
 * reported change.
 */
#include "app/Document.h"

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
    // Saving raises the count too, so no count taken before the save matches afterwards.
    ++changeCount_;
    if (filePath != filePath_) {
        filePath_ = filePath;
        emit filePathChanged(filePath_);
    }
    if (modified_) {
        modified_ = false;
        emit modifiedChanged(false);
    }
}

} // namespace quill
