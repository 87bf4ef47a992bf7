#include "formats/ora/OpenRaster.h"

#include "formats/ByteSink.h"
#include "formats/PngBlock.h"
#include "formats/lyr/LayersFile.h"
#include "formats/ora/OpenRasterFormat.h"
#include "formats/ora/ZipArchive.h"
#include "pixels/ParallelBands.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

#include <exception>
#include <vector>

namespace quill {

namespace {

const QString ownNamespace = QString::fromLatin1(openRasterOwnNamespace.data(), qsizetype(openRasterOwnNamespace.size()));

std::vector<std::uint8_t> pngOf(const Bitmap& picture)
{
    MemorySink sink;
    writePngBlock(sink, picture);
    return sink.takeBytes();
}

// Each layer's PNG is encoded on its own, side by side; a failure is reported for the lowest
// layer that fails.
std::vector<std::vector<std::uint8_t>> layerPngsOf(std::span<const Layer* const> layers)
{
    std::vector<std::vector<std::uint8_t>> pngs(layers.size());
    std::vector<std::exception_ptr> failures(layers.size());
    forEachBand(int(layers.size()), 1, [&](int first, int end) {
        for (auto i = std::size_t(first); i < std::size_t(end); ++i) {
            try {
                pngs[i] = pngOf(layers[i]->getBitmap());
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return pngs;
}

QString number(double value)
{
    return QString::number(value, 'g', 17);
}

void writeOwn(QXmlStreamWriter& xml, const char* name, const QString& value)
{
    xml.writeAttribute(ownNamespace, QString::fromLatin1(name), value);
}

void writeOwn(QXmlStreamWriter& xml, const char* name, std::int64_t value)
{
    writeOwn(xml, name, QString::number(value));
}

// Everything OpenRaster has no attribute for.
void writeOwnSettings(QXmlStreamWriter& xml, const Layer& layer)
{
    writeOwn(xml, "operation", std::int64_t(layer.operation));
    writeOwn(xml, "width", layer.width);
    writeOwn(xml, "height", layer.height);
    writeOwn(xml, "visible-box", layer.visibleBox);
    writeOwn(xml, "cropped", layer.cropped);
    writeOwn(xml, "locked", layer.locked);
    writeOwn(xml, "selectable", layer.selectable);
    writeOwn(xml, "mask", layer.mask);
    writeOwn(xml, "magnify", layer.magnify.enabled);
    writeOwn(xml, "magnify-factor", number(layer.magnify.factor));
    writeOwn(xml, "magnify-style", std::int64_t(layer.magnify.style));
    writeOwn(xml, "magnify-source", std::int64_t(layer.magnify.source));
    writeOwn(xml, "resample-filter", std::int64_t(layer.resampleFilter));
    writeOwn(xml, "use-resample-filter", layer.useResampleFilter);
    writeOwn(xml, "draw-outer", layer.drawOuter);
    if (layer.userData && layer.userDataLength > 0) {
        const QByteArray data(reinterpret_cast<const char*>(layer.userData.get()), layer.userDataLength);
        writeOwn(xml, "user-data", QString::fromLatin1(data.toBase64()));
    }
}

void writeLayer(QXmlStreamWriter& xml, const Layer& layer, const QString& source, const OpenRasterExtras& extras)
{
    xml.writeStartElement(QStringLiteral("layer"));
    xml.writeAttribute(QStringLiteral("name"), QString::fromStdString(layer.name));
    xml.writeAttribute(QStringLiteral("src"), source);
    xml.writeAttribute(QStringLiteral("x"), QString::number(std::int64_t(layer.originX) - extras.originX));
    xml.writeAttribute(QStringLiteral("y"), QString::number(std::int64_t(layer.originY) - extras.originY));
    xml.writeAttribute(QStringLiteral("opacity"), number(layer.transparency / 255.0));
    xml.writeAttribute(QStringLiteral("visibility"), layer.visible ? QStringLiteral("visible") : QStringLiteral("hidden"));
    const std::string_view op = compositeOpOf(layer.operation);
    xml.writeAttribute(QStringLiteral("composite-op"), QString::fromLatin1(op.data(), qsizetype(op.size())));
    writeOwnSettings(xml, layer);
    xml.writeEndElement();
}

QByteArray stackXml(std::span<const Layer* const> layers, const OpenRasterExtras& extras)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeNamespace(ownNamespace, QString::fromLatin1(openRasterOwnPrefix.data(), qsizetype(openRasterOwnPrefix.size())));
    xml.writeStartElement(QStringLiteral("image"));
    xml.writeAttribute(QStringLiteral("version"), QString::fromLatin1(openRasterVersion.data(), qsizetype(openRasterVersion.size())));
    xml.writeAttribute(QStringLiteral("w"), QString::number(extras.merged.getWidth()));
    xml.writeAttribute(QStringLiteral("h"), QString::number(extras.merged.getHeight()));
    writeOwn(xml, "origin-x", extras.originX);
    writeOwn(xml, "origin-y", extras.originY);
    xml.writeStartElement(QStringLiteral("stack"));
    // The topmost layer comes first.
    for (std::size_t i = layers.size(); i-- > 0;)
        writeLayer(xml, *layers[i], QStringLiteral("data/layer%1.png").arg(i), extras);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

std::vector<std::uint8_t> bytesOf(const QByteArray& data)
{
    return {data.begin(), data.end()};
}

} // namespace

std::vector<std::uint8_t> encodeOpenRaster(std::span<const Layer* const> layers, const OpenRasterExtras& extras)
{
    ZipWriter archive;
    archive.add("mimetype", {openRasterMimeType.begin(), openRasterMimeType.end()}, ZipWriter::Compression::Store);
    archive.add("stack.xml", bytesOf(stackXml(layers, extras)), ZipWriter::Compression::Deflate);
    // PNG data is compressed already, so it is stored as it is.
    std::vector<std::vector<std::uint8_t>> layerPngs = layerPngsOf(layers);
    for (std::size_t i = 0; i < layers.size(); ++i)
        archive.add("data/layer" + std::to_string(i) + ".png", std::move(layerPngs[i]), ZipWriter::Compression::Store);
    archive.add("mergedimage.png", pngOf(extras.merged), ZipWriter::Compression::Store);
    archive.add("Thumbnails/thumbnail.png", pngOf(extras.thumbnail), ZipWriter::Compression::Store);
    return archive.finish();
}

void writeOpenRasterFile(const std::string& fileName, std::span<const Layer* const> layers,
                         const OpenRasterExtras& extras)
{
    std::vector<std::uint8_t> bytes;
    try {
        bytes = encodeOpenRaster(layers, extras);
    } catch (const std::exception& error) {
        throw FileError(FileError::Action::Save, FileError::Kind::OpenRaster, fileName, error.what());
    }
    try {
        writeFileSafely(fileName, [&](SeekableSink& sink) { sink.write(bytes.data(), bytes.size()); });
    } catch (const FileError& error) {
        throw FileError(FileError::Action::Save, FileError::Kind::OpenRaster, fileName, error.detail());
    }
}

} // namespace quill
