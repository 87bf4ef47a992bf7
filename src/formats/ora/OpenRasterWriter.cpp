/*
 * Packs a stack of layers into an OpenRaster ZIP archive in memory, then writes that archive to a
 * file. encodeOpenRaster first checks every layer's name and offset. entriesOf then decides, for
 * each layer, which picture every reader gets and whether an exact copy for our own reader is also
 * needed. stackXml builds stack.xml from those entries, with attributes in our own namespace for
 * settings OpenRaster lacks. The archive gets the mimetype, stack.xml, the layer PNGs (encoded in
 * parallel), the merged image and the thumbnail, in that order. writeOpenRasterFile turns any
 * failure, whether in encoding or in writing, into a FileError that names the file.
 */
#include "formats/ora/OpenRaster.h"

#include "formats/ByteSink.h"
#include "formats/PngBlock.h"
#include "formats/lyr/LayersFile.h"
#include "formats/ora/OpenRasterFormat.h"
#include "formats/ora/TextLayerAttributes.h"
#include "formats/ora/ZipArchive.h"
#include "pixels/ParallelBands.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quill {

namespace {

// Built once from the characters of openRasterOwnNamespace, read as Latin-1; stackXml declares it
// with its prefix, and every own attribute is written in it.
const QString ownNamespace = QString::fromLatin1(openRasterOwnNamespace.data(), qsizetype(openRasterOwnNamespace.size()));

// Encodes into an in-memory sink and hands back its bytes, ready to become an archive entry.
std::vector<std::uint8_t> pngOf(const Bitmap& picture)
{
    MemorySink sink;
    writePngBlock(sink, picture);
    return sink.takeBytes();
}

// Each picture's PNG is encoded on its own, side by side; a failure is reported for the first
// picture that fails.
std::vector<std::vector<std::uint8_t>> pngsOf(std::span<const Bitmap* const> pictures)
{
    // Both vectors are sized up front, so each band writes only its own indices and needs no lock.
    std::vector<std::vector<std::uint8_t>> pngs(pictures.size());
    std::vector<std::exception_ptr> failures(pictures.size());
    // forEachBand hands the lambda ranges [first, end) of picture indices.
    forEachBand(int(pictures.size()), 1, [&](int first, int end) {
        for (auto i = std::size_t(first); i < std::size_t(end); ++i) {
            try {
                pngs[i] = pngOf(*pictures[i]);
            } catch (...) {
                // The exception is caught inside the band so that none escapes a worker; it is
                // kept by index.
                failures[i] = std::current_exception();
            }
        }
    });
    // Rethrown only after every band has finished, scanning in index order; if pictures 2 and 5
    // both fail, picture 2's error is the one thrown.
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return pngs;
}

QString number(double value)
{
    // Seventeen significant digits in 'g' form, so the double reads back equal; 0.5 gives "0.5",
    // while 1/3 gives "0.33333333333333331".
    return QString::number(value, 'g', 17);
}

void writeOwn(QXmlStreamWriter& xml, const char* name, const QString& value)
{
    // Qt writes this with the prefix that stackXml declared for ownNamespace on the image element.
    xml.writeAttribute(ownNamespace, QString::fromLatin1(name), value);
}

void writeOwn(QXmlStreamWriter& xml, const char* name, std::int64_t value)
{
    // Integers go out in decimal; enum settings are cast to std::int64_t at the call site so that
    // this overload is chosen.
    writeOwn(xml, name, QString::number(value));
}

// Everything OpenRaster has no attribute for.
void writeOwnSettings(QXmlStreamWriter& xml, const Layer& layer)
{
    writeOwn(xml, "transparency", layer.transparency);
    writeOwn(xml, "operation", std::int64_t(layer.operation));
    writeOwn(xml, "width", layer.width);
    writeOwn(xml, "height", layer.height);
    writeOwn(xml, "visible-box", layer.visibleBox);
    writeOwn(xml, "cropped", layer.cropped);
    writeOwn(xml, "locked", layer.locked);
    writeOwn(xml, "selectable", layer.selectable);
    writeOwn(xml, "mask", layer.mask);
    writeOwn(xml, "magnify", layer.magnify.enabled);
    // The factor is a double, so it goes through number() at full precision.
    writeOwn(xml, "magnify-factor", number(layer.magnify.factor));
    writeOwn(xml, "magnify-style", std::int64_t(layer.magnify.style));
    writeOwn(xml, "magnify-source", std::int64_t(layer.magnify.source));
    writeOwn(xml, "resample-filter", std::int64_t(layer.resampleFilter));
    writeOwn(xml, "use-resample-filter", layer.useResampleFilter);
    writeOwn(xml, "draw-outer", layer.drawOuter);
    // Text attributes are tried first. User data is written only when they were not written and
    // the block is non-empty, so a text layer whose record fits XML does not also carry its user
    // data. Base64 keeps arbitrary bytes inside attribute-safe characters.
    if (!writeTextLayerAttributes(xml, ownNamespace, layer) && layer.userData && layer.userDataLength > 0) {
        const QByteArray data(reinterpret_cast<const char*>(layer.userData.get()), layer.userDataLength);
        writeOwn(xml, "user-data", QString::fromLatin1(data.toBase64()));
    }
}

// Other programs multiply a layer's alpha by its opacity, where we take the smaller of the two.
// A layer with an alpha plane and less than full transparency is therefore shown to them with
// min(alpha, transparency) as its alpha and opacity 1, which composes to our picture. Whatever
// is shown differs from the layer's own picture (that folding, or a mask's effect the caller
// gives) goes into an entry every reader sees, and the picture as it is into one for our reader.
struct LayerEntries {
    std::string shared; // the picture every reader sees
    std::string exact;  // ours alone, when the shared one is not the layer's own; else empty
    // Points at the caller's shown picture, at the layer's own bitmap, or at folded, so it must
    // not outlive any of these.
    const Bitmap* sharedPicture = nullptr;
    // Owns the copy with limited alpha when one was made; sharedPicture then points into it.
    std::unique_ptr<Bitmap> folded;
    // When true, the XML opacity is written as 1, because the transparency already lives in the
    // alpha.
    bool opacityFolded = false;
};

bool hasAlpha(const Bitmap& picture)
{
    // A plane that is missing, or that reports getFull(), counts as no alpha, so no folding is
    // tried.
    const Bitmap* alpha = picture.getAlphaChannelIfAny();
    return alpha && !alpha->getFull();
}

// The picture with every alpha value limited to `limit`; null when none exceeds it.
std::unique_ptr<Bitmap> foldedPicture(const Bitmap& picture, std::uint8_t limit)
{
    // entriesOf calls this only after hasAlpha succeeded, so the plane is dereferenced without a
    // check.
    const Bitmap& alpha = *picture.getAlphaChannelIfAny();
    bool changed = false;
    // The first pass only looks for a value above the limit and stops at the first row that has
    // one. A picture already within the limit is then never copied: with limit 128 and all alphas
    // at or below 128, the result is null.
    for (int y = 0; y < alpha.getHeight() && !changed; ++y) {
        const std::uint8_t* row = alpha.getScanLine(y);
        changed = std::any_of(row, row + alpha.getWidth(), [&](std::uint8_t a) { return a > limit; });
    }
    if (!changed)
        return nullptr;
    // A full copy whose alpha is then clamped: with limit 128, 255 becomes 128 and 40 stays 40.
    auto folded = std::make_unique<Bitmap>();
    folded->assign(picture);
    Bitmap& plane = folded->getAlphaChannel();
    for (int y = 0; y < plane.getHeight(); ++y) {
        std::uint8_t* row = plane.getScanLine(y);
        std::transform(row, row + plane.getWidth(), row, [&](std::uint8_t a) { return std::min(a, limit); });
    }
    // The plane's rows were changed in place, so syncFull is called before the copy is used.
    plane.syncFull();
    return folded;
}

LayerEntries entriesOf(std::size_t index, const Layer& layer, const Bitmap* shown)
{
    LayerEntries entries;
    // Entry names follow the layer index, e.g. index 3 gives "data/layer3.png".
    entries.shared = "data/layer" + std::to_string(index) + ".png";
    // A shown picture from the caller (such as one with a mask's effect) takes precedence over the
    // layer's bitmap.
    entries.sharedPicture = shown ? shown : &layer.getBitmap();
    // Folding applies only to non-mask layers with transparency below 255 whose shared picture has
    // real alpha; all other layers keep a fractional opacity attribute.
    entries.opacityFolded = !layer.mask && layer.transparency < 255 && hasAlpha(*entries.sharedPicture);
    if (entries.opacityFolded) {
        // Transparency is clamped to 0..255 before narrowing to a byte; transparency 128 caps
        // every alpha at 128.
        entries.folded = foldedPicture(*entries.sharedPicture, std::uint8_t(std::clamp(layer.transparency, 0, 255)));
        // When nothing exceeds the limit, folded stays null but opacityFolded stays true:
        // min(alpha, transparency) already equals alpha, so opacity 1 still composes correctly.
        if (entries.folded)
            entries.sharedPicture = entries.folded.get();
    }
    // An exact copy is needed whenever the shared picture is not the layer's own bitmap, either
    // because a shown picture was given or because folding made a copy; index 3 then also gets
    // "data/layer3-exact.png".
    if (entries.sharedPicture != &layer.getBitmap())
        entries.exact = "data/layer" + std::to_string(index) + "-exact.png";
    return entries;
}

// Standard OpenRaster attributes come first, then our own settings, then our own src pointing at
// the exact copy when there is one.
void writeLayer(QXmlStreamWriter& xml, const Layer& layer, const LayerEntries& entries, const OpenRasterExtras& extras)
{
    xml.writeStartElement(QStringLiteral("layer"));
    xml.writeAttribute(QStringLiteral("name"), QString::fromStdString(layer.name));
    xml.writeAttribute(QStringLiteral("src"), QString::fromStdString(entries.shared));
    // Offsets are made relative to the canvas origin in 64 bits so that the subtraction cannot
    // overflow; a layer at -10 on a canvas with origin -50 gets x = 40.
    xml.writeAttribute(QStringLiteral("x"), QString::number(std::int64_t(layer.originX) - extras.originX));
    xml.writeAttribute(QStringLiteral("y"), QString::number(std::int64_t(layer.originY) - extras.originY));
    // Transparency 0..255 maps to 0..1, so 128 gives about 0.502; a folded layer gets 1.
    const double opacity = entries.opacityFolded ? 1.0 : layer.transparency / 255.0;
    xml.writeAttribute(QStringLiteral("opacity"), number(opacity));
    xml.writeAttribute(QStringLiteral("visibility"), layer.visible ? QStringLiteral("visible") : QStringLiteral("hidden"));
    // The OpenRaster operation name is written for other readers; the raw operation number is also
    // stored in the own "operation" attribute.
    const std::string_view op = compositeOpOf(layer.operation);
    xml.writeAttribute(QStringLiteral("composite-op"), QString::fromLatin1(op.data(), qsizetype(op.size())));
    writeOwnSettings(xml, layer);
    if (!entries.exact.empty())
        writeOwn(xml, "src", QString::fromStdString(entries.exact));
    xml.writeEndElement();
}

// layers and entries are indexed in parallel, so entries must hold one item per layer.
QByteArray stackXml(std::span<const Layer* const> layers, const std::vector<LayerEntries>& entries,
                    const OpenRasterExtras& extras)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    // Declared before the root starts, so the declaration lands on the image element and every own
    // attribute below it uses the prefix.
    xml.writeNamespace(ownNamespace, QString::fromLatin1(openRasterOwnPrefix.data(), qsizetype(openRasterOwnPrefix.size())));
    xml.writeStartElement(QStringLiteral("image"));
    xml.writeAttribute(QStringLiteral("version"), QString::fromLatin1(openRasterVersion.data(), qsizetype(openRasterVersion.size())));
    // The canvas size is taken from the merged picture.
    xml.writeAttribute(QStringLiteral("w"), QString::number(extras.merged.getWidth()));
    xml.writeAttribute(QStringLiteral("h"), QString::number(extras.merged.getHeight()));
    writeOwn(xml, "origin-x", extras.originX);
    writeOwn(xml, "origin-y", extras.originY);
    // Written only when set; an absent attribute means the canvas is not fixed.
    if (extras.fixedCanvas)
        writeOwn(xml, "fixed-canvas", 1);
    xml.writeStartElement(QStringLiteral("stack"));
    // The topmost layer comes first.
    for (std::size_t i = layers.size(); i-- > 0;)
        writeLayer(xml, *layers[i], entries[i], extras);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

std::vector<std::uint8_t> bytesOf(const QByteArray& data)
{
    // Copies the XML bytes into the vector form that ZipWriter::add takes.
    return {data.begin(), data.end()};
}

std::string layerLabel(std::size_t index, const Layer& layer)
{
    // Index 2 named Sky gives `layer 2 ("Sky")`; an unnamed layer gives "layer 2".
    return "layer " + std::to_string(index) + (layer.name.empty() ? std::string() : " (\"" + layer.name + "\")");
}

// The first character XML cannot hold in an attribute, or none: C0 controls other than tab,
// line feed and carriage return, and the two non-characters U+FFFE and U+FFFF.
std::optional<char32_t> unstorableCharacter(const QString& text)
{
    // Converted to UCS-4 so that each code point is tested once, with surrogate pairs joined.
    for (const char32_t c : text.toUcs4())
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
            return c;
    return std::nullopt;
}

void checkName(std::size_t index, const Layer& layer)
{
    // A stateless UTF-8 decoder; hasError after decode reports any invalid byte sequence in the
    // name.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = decoder.decode(QByteArrayView(layer.name.data(), qsizetype(layer.name.size())));
    if (decoder.hasError())
        throw std::runtime_error("the name of layer " + std::to_string(index) +
                                 " is not valid UTF-8 text, which OpenRaster requires; rename the layer or "
                                 "save as a layers file (.lyr)");
    if (const auto c = unstorableCharacter(name)) {
        // The code point as at least four hex digits in upper case; 0x1B gives "U+001B".
        const QString code = QStringLiteral("U+%1").arg(quint32(*c), 4, 16, QLatin1Char('0')).toUpper();
        throw std::runtime_error("the name of layer " + std::to_string(index) + " holds the control character " +
                                 code.toStdString() +
                                 ", which OpenRaster cannot store; rename the layer or save as a layers file (.lyr)");
    }
}

} // namespace

// Stops at the first layer whose name or offset fails and throws a message that names that layer;
// encodeOpenRaster runs this before anything is built.
void checkOpenRasterLayers(std::span<const Layer* const> layers)
{
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Layer& layer = *layers[i];
        checkName(i, layer);
        // Compared as doubles, so taking the absolute value of the most negative integer cannot
        // overflow.
        if (std::abs(double(layer.originX)) > openRasterMaxOffset || std::abs(double(layer.originY)) > openRasterMaxOffset)
            throw std::runtime_error(layerLabel(i, layer) + " lies at (" + std::to_string(layer.originX) + ", " +
                                     std::to_string(layer.originY) + "), more than " +
                                     std::to_string(std::int64_t(openRasterMaxOffset)) +
                                     " pixels from the picture, further than an OpenRaster file may place a "
                                     "layer; move it nearer or save as a layers file (.lyr)");
    }
}

std::vector<std::uint8_t> encodeOpenRaster(std::span<const Layer* const> layers, const OpenRasterExtras& extras)
{
    checkOpenRasterLayers(layers);
    // shownPictures is either empty, in which case every layer shows its own bitmap, or holds
    // exactly one picture per layer.
    if (!extras.shownPictures.empty() && extras.shownPictures.size() != layers.size())
        throw std::invalid_argument("the shown pictures do not match the layers");
    std::vector<LayerEntries> entries;
    for (std::size_t i = 0; i < layers.size(); ++i)
        entries.push_back(entriesOf(i, *layers[i], extras.shownPictures.empty() ? nullptr : extras.shownPictures[i]));
    ZipWriter archive;
    // The mimetype entry goes first and is stored uncompressed, as the OpenRaster format requires.
    archive.add("mimetype", {openRasterMimeType.begin(), openRasterMimeType.end()}, ZipWriter::Compression::Store);
    archive.add("stack.xml", bytesOf(stackXml(layers, entries, extras)), ZipWriter::Compression::Deflate);
    // names and pictures are parallel lists, with each layer's shared entry followed by its exact
    // entry when it has one. A plain layer 0 and a folded layer 1 give layer0.png, layer1.png,
    // layer1-exact.png.
    std::vector<std::string> names;
    std::vector<const Bitmap*> pictures;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        names.push_back(entries[i].shared);
        pictures.push_back(entries[i].sharedPicture);
        if (!entries[i].exact.empty()) {
            names.push_back(entries[i].exact);
            pictures.push_back(&layers[i]->getBitmap());
        }
    }
    // PNG data is compressed already, so it is stored as it is.
    std::vector<std::vector<std::uint8_t>> pngs = pngsOf(pictures);
    for (std::size_t i = 0; i < pngs.size(); ++i)
        archive.add(names[i], std::move(pngs[i]), ZipWriter::Compression::Store);
    // The merged image and the thumbnail are encoded one after the other on this thread.
    archive.add("mergedimage.png", pngOf(extras.merged), ZipWriter::Compression::Store);
    archive.add("Thumbnails/thumbnail.png", pngOf(extras.thumbnail), ZipWriter::Compression::Store);
    return archive.finish();
}

void writeOpenRasterFile(const std::string& fileName, std::span<const Layer* const> layers,
                         const OpenRasterExtras& extras)
{
    // Encoding errors of any std::exception type become a FileError that carries the original
    // message.
    std::vector<std::uint8_t> bytes;
    try {
        bytes = encodeOpenRaster(layers, extras);
    } catch (const std::exception& error) {
        throw FileError(FileError::Action::Save, FileError::Kind::OpenRaster, fileName, error.what());
    }
    try {
        // The whole archive already sits in memory and is handed to the sink in one write.
        writeFileSafely(fileName, [&](SeekableSink& sink) { sink.write(bytes.data(), bytes.size()); });
    } catch (const FileError& error) {
        // A FileError raised while writing is rethrown with the OpenRaster kind, keeping only its
        // detail text.
        throw FileError(FileError::Action::Save, FileError::Kind::OpenRaster, fileName, error.detail());
    }
}

} // namespace quill
