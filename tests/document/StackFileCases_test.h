#pragma once

// One table of stack files for every reader of them: StackFile itself, the window's "Load all
// layers..." and quillmoor-render. Each row is the file's bytes and what opening it must give:
// the stack's layer names, or the message (its start; %1 stands for the file's path).

#include "document/StackFile.h"
#include "formats/ByteSink.h"
#include "formats/PngBlock.h"
#include "formats/lyr/LayerRecord.h"
#include "formats/ora/ZipArchive.h"
#include "layers/LayerStack.h"
#include "pixels/Bitmap.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace quill::testing {

struct StackFileCase {
    const char* name; // the file's name: its extension plays its part
    QByteArray bytes;
    std::string layerNames; // bottom up, space-separated; empty when opening fails
    std::string message;    // the start of the message when it fails
    std::vector<std::string> unknownCompositeOps = {};
};

// Two layers: "bottom" 5 x 4 and "top" 3 x 3 at (3, -1), half transparent, Screen, with alpha.
inline LayerStack twoLayerStack()
{
    LayerStack stack;
    for (const char* name : {"bottom", "top"}) {
        stack.push_back(std::make_unique<Layer>());
        Layer& layer = *stack.back();
        layer.name = name;
        const bool bottom = stack.size() == 1;
        Bitmap& picture = layer.getBitmap();
        picture.allocate(bottom ? 5 : 3, bottom ? 4 : 3, PixelFormat::Rgb24);
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < 3 * picture.getWidth(); ++x)
                picture.getScanLine(y)[x] = std::uint8_t(x * 29 + y * 7 + int(stack.size()));
    }
    Layer& top = *stack.back();
    top.getBitmap().setAlpha(1, 1, 60);
    top.originX = 3;
    top.originY = -1;
    top.transparency = 140;
    top.operation = BlendOp::Screen;
    return stack;
}

// The bytes saveStackFile writes for the stack under the name.
inline QByteArray savedBytes(const LayerStack& stack, const char* name, std::int32_t codec = pngCodec)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name));
    saveStackFile(stack, path, codec);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// What another program writes: a layer whose composite op this program does not have.
inline QByteArray foreignOpenRaster()
{
    Bitmap red(3, 2, PixelFormat::Rgb24);
    red.fill(0x0000FF);
    MemorySink png;
    writePngBlock(png, red);
    const std::string mime = "image/openraster";
    const std::string xml = R"(<?xml version="1.0"?>
<image w="8" h="6">
  <stack>
    <layer name="top" src="data/a.png" composite-op="svg:dst-in"/>
    <layer name="bottom" src="data/a.png"/>
  </stack>
</image>)";
    ZipWriter archive;
    archive.add("mimetype", {mime.begin(), mime.end()}, ZipWriter::Compression::Store);
    archive.add("stack.xml", {xml.begin(), xml.end()}, ZipWriter::Compression::Deflate);
    archive.add("data/a.png", png.takeBytes(), ZipWriter::Compression::Store);
    const std::vector<std::uint8_t> bytes = archive.finish();
    return {reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())};
}

inline QByteArray layersHeader(std::int32_t version)
{
    QByteArray bytes(layersFileMagic);
    for (int i = 0; i < 4; ++i)
        bytes.append(char((std::uint32_t(version) >> (8 * i)) & 0xFF));
    return bytes.append(8, '\0');
}

inline std::vector<StackFileCase> stackFileCases()
{
    const LayerStack stack = twoLayerStack();
    const QByteArray layers = savedBytes(stack, "two.lyr");
    const QByteArray openRaster = savedBytes(stack, "two.ora");
    const std::string notAStack =
        "Cannot load the file \"%1\": it is not a layers file or an OpenRaster file";
    return {
        {"two.lyr", layers, "bottom top", ""},
        {"raw.lyr", savedBytes(stack, "raw.lyr", rawCodec), "bottom top", ""},
        {"two.ora", openRaster, "bottom top", ""},
        // The content tells the format, whatever the name says.
        {"layers.ora", layers, "bottom top", ""},
        {"stack.lyr", openRaster, "bottom top", ""},
        {"foreign.ora", foreignOpenRaster(), "bottom top", "", {"svg:dst-in"}},
        {"text.lyr", "just some text, no layers", "", notAStack},
        {"empty.lyr", "", "", "Cannot load the layers file \"%1\": the file is empty"},
        {"version0.lyr", layersHeader(0), "",
         "Cannot load the layers file \"%1\": its version number is 0, but layers files are numbered from 1 "
         "(this program reads versions 1 to " +
             std::to_string(layersFileVersion) + ")"},
        {"negative.lyr", layersHeader(-3), "",
         "Cannot load the layers file \"%1\": its version number is -3,"},
        {"cut.lyr", layers.left(layers.size() - 20), "", "Cannot load the layers file \"%1\": "},
        {"cut.ora", openRaster.left(openRaster.size() / 2), "", "Cannot load the OpenRaster file \"%1\": "},
        // Not an archive at all: the name makes it an OpenRaster file.
        {"damaged.ora", "PK\x03\x04 not really an archive", "", "Cannot load the OpenRaster file \"%1\": "},
    };
}

// The message a row expects for the file at `path`.
inline std::string expectedMessage(const StackFileCase& row, const QString& path)
{
    return QString::fromStdString(row.message).arg(path).toStdString();
}

} // namespace quill::testing
