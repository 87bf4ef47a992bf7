// Writes the program's icon as the installed files: quillmoor.svg and quillmoor-SIZE.png for every
// size of the hicolor theme, into the folder given.
#include "app/AppIcon.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillmoor-icons OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "quillmoor-icons: cannot make %s\n", argv[1]);
        return 1;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString path = out.filePath(QStringLiteral("quillmoor-%1.png").arg(size));
        if (!quill::paintAppIcon(size).save(path, "PNG")) {
            std::fprintf(stderr, "quillmoor-icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    QFile svg(out.filePath(QStringLiteral("quillmoor.svg")));
    if (!svg.open(QIODevice::WriteOnly) || svg.write(quill::appIconSvg().toUtf8()) < 0) {
        std::fprintf(stderr, "quillmoor-icons: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    return 0;
}
