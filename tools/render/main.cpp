// quillmoor-render: shows what a stack file holds and renders its flattened picture, without
// the program's window.

#include "LayersInfo.h"
#include "PaintCommand.h"

#include "document/Flatten.h"
#include "document/StackFile.h"
#include "formats/ora/ZipArchive.h"
#include "formats/picture/PictureFile.h"
#include "pixels/Bitmap.h"
#include "pixels/ParallelBands.h"
#include "view/LayerView.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using namespace quill;

constexpr const char* usage = "Usage:\n"
                              "  quillmoor-render info FILE.lyr\n"
                              "      Prints the file's header and every layer's settings as JSON.\n"
                              "  quillmoor-render flatten FILE.lyr OUT [--visible-only]\n"
                              "      Writes the flattened picture to OUT in the format of its extension\n"
                              "      (png, jpg, bmp, tif, gif, webp, ...); every layer is merged, visible or\n"
                              "      not, unless --visible-only leaves the hidden ones out.\n"
                              "  quillmoor-render paint FILE.lyr OUT [--zoom PERCENT] [--filter NAME]\n"
                              "                  [--background RRGGBB] [--repeat N]\n"
                              "      Composes the stack as the window shows it and writes the picture; with\n"
                              "      --repeat, times N compositions and prints the median as JSON.\n"
                              "  quillmoor-render convert IN OUT\n"
                              "      Converts a stack between a layers file (.lyr) and OpenRaster (.ora).\n"
                              "FILE.lyr may also be an OpenRaster file (.ora). --threads N, anywhere on the\n"
                              "line, composes with N threads (default: one per core).\n";

std::string quoted(const QString& text)
{
    return "\"" + text.toStdString() + "\"";
}

int printInfo(const QString& fileName)
{
    const OpenedStack file = openStackFile(fileName);
    if (file.format == StackFormat::OpenRaster)
        writeOpenRasterInfo(std::cout, file);
    else
        writeLayersInfo(std::cout, file);
    return std::cout.flush() ? 0 : 1;
}

// A layers file or an OpenRaster file, told as the window tells them.
void loadStack(LayerView& view, const QString& fileName)
{
    view.layersReplaceAll(std::move(openStackFile(fileName).layers));
}

// The same picture as flattening a view that loaded the file, without the view: the read stack
// is handed over whole, so each layer's picture is let go as soon as it is merged on.
int flatten(const QString& fileName, const QString& output, HiddenLayers hidden)
{
    const std::unique_ptr<Bitmap> merged = flattenLayers(std::move(openStackFile(fileName).layers), hidden);
    if (!pictureKeepsAlpha(output, {}))
        flattenOntoBlack(*merged);
    savePicture(*merged, output);
    return 0;
}

int convert(const QString& input, const QString& output)
{
    if (!isOpenRasterName(output) && !output.endsWith(QLatin1String(".lyr"), Qt::CaseInsensitive))
        throw std::runtime_error("Cannot convert to " + quoted(output) + ": the output must end in .lyr or .ora");
    saveStackFile(openStackFile(input).layers, output, pngCodec);
    return 0;
}

void checkArguments(const QStringList& arguments, qsizetype count, const char* form)
{
    if (arguments.size() != count)
        throw std::runtime_error(arguments[0].toStdString() + " needs " + std::to_string(count - 1) +
                                 (count == 2 ? " argument" : " arguments") + ": quillmoor-render " + form);
}

// Takes "--threads N" out of the arguments, wherever it stands, and sets the thread count of the
// pixel work; without it every core is used.
void takeThreadsOption(QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--threads"));
    if (at < 0)
        return;
    bool ok = false;
    const int count = at + 1 < arguments.size() ? arguments[at + 1].toInt(&ok) : 0;
    if (!ok || count < 1 || count > 256)
        throw std::runtime_error("--threads takes a whole number from 1 to 256" +
                                 (at + 1 < arguments.size() ? ", not " + quoted(arguments[at + 1]) : std::string()));
    arguments.remove(at, 2);
    setThreadCount(count);
}

int run(QStringList arguments)
{
    takeThreadsOption(arguments);
    if (arguments.isEmpty())
        throw std::runtime_error("No command given; the commands are info, flatten, paint and convert");
    const QString& command = arguments[0];
    if (command == "info") {
        checkArguments(arguments, 2, "info FILE.lyr");
        return printInfo(arguments[1]);
    }
    if (command == "flatten") {
        const bool visibleOnly = arguments.removeAll(QStringLiteral("--visible-only")) > 0;
        checkArguments(arguments, 3, "flatten FILE.lyr OUT [--visible-only]");
        return flatten(arguments[1], arguments[2], visibleOnly ? HiddenLayers::LeftOut : HiddenLayers::Merged);
    }
    if (command == "paint")
        return paintCommand(arguments.mid(1), loadStack);
    if (command == "convert") {
        checkArguments(arguments, 3, "convert IN OUT");
        return convert(arguments[1], arguments[2]);
    }
    throw std::runtime_error("Unknown command " + quoted(command) + "; the commands are info, flatten, paint and convert");
}

// The toolkit's own notes (missing runtime folders, plugin hints) are no business of the tool's
// user; its failures arrive as exceptions and are reported once.
void quietToolkit(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << "quillmoor-render: " << message.simplified().toStdString() << std::endl;
}

// One line, whatever the message holds.
void reportError(const char* message)
{
    std::string line = message;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::cerr << "quillmoor-render: " << line << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    // Pictures are composed and encoded in memory only: no display, no GUI application needed.
    qInstallMessageHandler(quietToolkit);
    quill::settleLocalTimeZone();
    // Standard output is written through the C++ stream alone; unsynchronised it is buffered
    // instead of passing every piece of the JSON to C's stdio.
    std::ios::sync_with_stdio(false);
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        std::cerr << usage;
        return 1;
    }
    if (arguments[0] == "-h" || arguments[0] == "--help") {
        std::cout << usage;
        return 0;
    }
    try {
        return run(arguments);
    } catch (const std::exception& error) {
        reportError(error.what());
        return 1;
    }
}
