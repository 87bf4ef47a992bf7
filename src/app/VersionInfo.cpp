/*
 * Hands out the version fixed at build time, read as Latin-1.
 */
#include "app/VersionInfo.h"

#include "Version.h"

namespace quill {

QString readVersionString()
{
    return QString::fromLatin1(quill::buildVersion);
}

} // namespace quill
