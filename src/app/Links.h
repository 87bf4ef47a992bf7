#pragma once

#include <QString>

// The maker's support mail address and product page, and the links that lead there.
namespace quill {

QString supportAddress();
QString productPageAddress();

// "mailto:" + address + "?subject=Feedback (Quillmoor " + version + ")".
QString feedbackMailLink(const QString& version);
// The same with the subject "Suggestions (Quillmoor " + version + ")".
QString suggestionsMailLink(const QString& version);
// The product page + "?clickfrom=quillmoor_" + version.
QString webPageLink(const QString& version);

// Hands the link to the desktop's mail program or web browser; a failure shows nothing.
void openLink(const QString& link);

} // namespace quill
