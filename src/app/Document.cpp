#include "app/Document.h"

#include <QFileInfo>

namespace quill {

QString Document::displayName() const
{
    return m_filePath.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(m_filePath).fileName();
}

void Document::markModified()
{
    ++m_changeCount;
    if (!m_modified) {
        m_modified = true;
        emit modifiedChanged(true);
    }
    emit changed();
}

void Document::setClean(const QString& filePath)
{
    ++m_changeCount;
    if (filePath != m_filePath) {
        m_filePath = filePath;
        emit filePathChanged(m_filePath);
    }
    if (m_modified) {
        m_modified = false;
        emit modifiedChanged(false);
    }
}

} // namespace quill
