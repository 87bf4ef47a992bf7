/*
 * Builds the name filters for the open and save dialogs, and reads an extension back out of a
 * chosen filter. Each dialog first gets a set of types: the toolkit's readers for opening, or its
 * writers plus the program's own writers for saving. filtersFor then walks the fixed format list
 * in order and keeps only the suffixes found in that set. It prepends an "All pictures" entry that
 * gathers every suffix it kept. filterSuffix goes the other way and takes the first "*.ext"
 * pattern of one entry.
 */
#include "formats/picture/PictureFormats.h"

#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>

#include <set>
#include <vector>

namespace quill {

namespace {

struct FormatName {
    const char* title;
    std::vector<const char*> suffixes;
};

// Formats named the way users know them, in the order the dialogs list them; a format the
// toolkit does not have at run time is left out.
const std::vector<FormatName>& knownFormats()
{
    static const std::vector<FormatName> formats{
        {"PNG", {"png"}},
        {"JPEG", {"jpg", "jpeg"}},
        {"BMP", {"bmp"}},
        {"GIF", {"gif"}},
        {"TIFF", {"tif", "tiff"}},
        {"WebP", {"webp"}},
        {"Portable bitmaps", {"pbm", "pgm", "ppm"}},
        {"Icons", {"ico", "cur"}},
        {"Targa", {"tga"}},
        {"X pixmaps", {"xpm", "xbm"}},
        {"Wireless bitmaps", {"wbmp"}},
        {"Apple icons", {"icns"}},
    };
    return formats;
}

std::set<QByteArray> readableTypes()
{
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return {formats.begin(), formats.end()};
}

std::set<QByteArray> writableTypes()
{
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    std::set<QByteArray> types(formats.begin(), formats.end());
    // Being a set, each of these appears once even when the toolkit's writers also report it.
    types.insert({"gif", "tif", "tiff"}); // written by the program's own writers
    return types;
}

QString pattern(const std::vector<QString>& suffixes)
{
    QStringList parts;
    for (const QString& suffix : suffixes)
        parts << QStringLiteral("*.") + suffix;
    return parts.join(QLatin1Char(' '));
}

QStringList filtersFor(const std::set<QByteArray>& types)
{
    QStringList entries;
    std::vector<QString> all;
    for (const FormatName& format : knownFormats()) {
        std::vector<QString> present;
        for (const char* suffix : format.suffixes)
            if (types.count(suffix))
                present.emplace_back(QString::fromLatin1(suffix));
        // A format with none of its suffixes in the set gets no entry, so the listed order is that
        // of knownFormats with gaps: a toolkit without WebP yields no "WebP" entry.
        if (present.empty())
            continue;
        entries << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(format.title), pattern(present));
        all.insert(all.end(), present.begin(), present.end());
    }
    // Prepended only after the loop, because it lists every suffix collected there; when no suffix
    // was found it reads "All pictures ()".
    entries.prepend(QStringLiteral("All pictures (%1)").arg(pattern(all)));
    return entries;
}

} // namespace

QStringList pictureOpenFilters()
{
    QStringList filters = filtersFor(readableTypes());
    filters << QStringLiteral("All files (*)");
    return filters;
}

QStringList pictureSaveFilters()
{
    return filtersFor(writableTypes());
}

QString filterSuffix(const QString& filter)
{
    // "All pictures" and "All files" stand for no single extension.
    if (filter.startsWith(QStringLiteral("All ")))
        return {};
    // Only the first pattern counts: "JPEG (*.jpg *.jpeg)" gives "jpg". Being static, the
    // expression is compiled once.
    static const QRegularExpression firstPattern(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch match = firstPattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace quill
