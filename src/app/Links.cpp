/*
 * Builds the support mail and product page links, tags each with the version passed in, and hands
 * a link to the desktop to open.
 */
#include "app/Links.h"

#include <QDesktopServices>
#include <QUrl>

namespace quill {

namespace {

// Joined to the version by an underscore in the web page link's click-from value.
const QString productTag = QStringLiteral("quillmoor");

QString mailLink(const QString& subject, const QString& version)
{
    return QStringLiteral("mailto:") + supportAddress() + QStringLiteral("?subject=") + subject +
           QStringLiteral(" (Quillmoor ") + version + QStringLiteral(")");
}

} // namespace

QString supportAddress()
{
    return QStringLiteral("support@brindlecote.example");
}

QString productPageAddress()
{
    return QStringLiteral("https://www.brindlecote.example/quillmoor");
}

QString feedbackMailLink(const QString& version)
{
    return mailLink(QStringLiteral("Feedback"), version);
}

QString suggestionsMailLink(const QString& version)
{
    return mailLink(QStringLiteral("Suggestions"), version);
}

QString webPageLink(const QString& version)
{
    return productPageAddress() + QStringLiteral("?clickfrom=") + productTag + QStringLiteral("_") + version;
}

void openLink(const QString& link)
{
    // Tolerant parsing lets a mail subject's spaces and parentheses through unencoded.
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

} // namespace quill
