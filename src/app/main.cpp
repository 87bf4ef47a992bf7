/*
 * Program entry: builds the application, reads help, version and file arguments from the command
 * line, and opens the main window maximised with those files. Any exception from this setup or
 * from the event loop is shown as an error message, and the program ends with 1.
 */
#include "app/Application.h"
#include "app/MainWindow.h"
#include "formats/ora/ZipArchive.h"

#include "Version.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QUrl>

namespace {

// Paths as given (relative to the working folder) or file URLs, made absolute.
QStringList startupFiles(const QStringList& arguments)
{
    QStringList files;
    for (const QString& argument : arguments) {
        // Only a URL with the file scheme counts as local; any other argument is taken as a path,
        // which QFileInfo resolves against the working folder.
        const QUrl url(argument);
        files << QFileInfo(url.isLocalFile() ? url.toLocalFile() : argument).absoluteFilePath();
    }
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    quill::settleLocalTimeZone();
    quill::Application app(argc, argv);
    try {
        QApplication::setApplicationDisplayName(QStringLiteral("Quillmoor"));
        QApplication::setApplicationVersion(QLatin1String(quill::buildVersion));
        QCommandLineParser parser;
        parser.setApplicationDescription(
            QStringLiteral("Quillmoor, a picture composer: stack pictures as layers, "
                           "place, blend and merge them."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addPositionalArgument(
            QStringLiteral("files"),
            QStringLiteral("Pictures to open, each as a layer, or a layers file (.lyr, .ora) "
                           "to open as the stack."),
            QStringLiteral("[files...]"));
        // For --help, --version or an unknown option, process prints its message and ends the
        // program here.
        parser.process(app);

        quill::MainWindow mainWindow;
        mainWindow.setStartupFiles(startupFiles(parser.positionalArguments()));
        mainWindow.showMaximized();
        return QApplication::exec();
    } catch (...) {
        quill::Application::showErrorMessage(quill::Application::currentExceptionMessage());
        return 1;
    }
}
