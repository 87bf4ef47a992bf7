#include "formats/ora/OpenRaster.h"

#include "formats/ByteSource.h"
#include "formats/ora/ElementAttributes.h"
#include "formats/ora/LayerPictures.h"
#include "formats/ora/OpenRasterFormat.h"
#include "formats/ora/TextLayerAttributes.h"
#include "formats/ora/ZipArchive.h"
#include "pixels/PictureLimits.h"

#include <QByteArray>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

namespace {

constexpr std::uint64_t maxStackXmlBytes = 64u << 20;
constexpr int maxStackDepth = 64;
constexpr std::size_t maxLayerCount = 100'000;
constexpr double maxOffset = openRasterMaxOffset;

const QString ownNamespace = QString::fromLatin1(openRasterOwnNamespace.data(), qsizetype(openRasterOwnNamespace.size()));

// Where and how a stack's layers are placed: nested stacks pass their own placement on.
struct Placement {
    double x = 0;
    double y = 0;
    double opacity = 1;
    bool visible = true;
};

struct LayerElement {
    ElementAttributes attributes;
    Placement placement;
};

// An isolated group's elements, layers[first, end) in the parser's topmost-first order.
struct GroupElement {
    ElementAttributes attributes;
    Placement placement;
    std::size_t first = 0;
    std::size_t end = 0;
};

double numberAttribute(const ElementAttributes& attributes, const QString& name, double fallback)
{
    if (!attributes.hasAttribute(name))
        return fallback;
    bool ok = false;
    const double value = attributes.value(name).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw FormatError("the attribute " + name.toStdString() + " holds \"" +
                          attributes.value(name).toString().toStdString() + "\", which is not a number");
    return value;
}

Placement placementOf(const ElementAttributes& attributes, const Placement& parent)
{
    Placement placement = parent;
    placement.x += numberAttribute(attributes, QStringLiteral("x"), 0);
    placement.y += numberAttribute(attributes, QStringLiteral("y"), 0);
    if (std::abs(placement.x) > maxOffset || std::abs(placement.y) > maxOffset)
        throw FormatError("a layer lies more than " + std::to_string(std::int64_t(maxOffset)) +
                          " pixels from the canvas");
    placement.opacity *= std::clamp(numberAttribute(attributes, QStringLiteral("opacity"), 1), 0.0, 1.0);
    placement.visible = placement.visible && attributes.value(QStringLiteral("visibility")) != QLatin1String("hidden");
    return placement;
}

constexpr int maxAttributesPerElement = 256;

// Qt's XML reader is slow on two kinds of hostile text: entities expanded over and over (seconds
// and gigabytes for a small file) and one element with very many attributes, written or declared
// with default values (quadratic). No OpenRaster writer declares entities or gives an element
// more than a few dozen attributes, so both are refused by one linear pass before the reader
// sees the text.
class StackXmlScan {
  public:
    explicit StackXmlScan(std::string_view text) : text_(text) {}

    void check()
    {
        // UTF-16 and UTF-32 hold zero bytes, and would hide what is looked for below.
        if (text_.find('\0') != std::string_view::npos)
            throw FormatError("stack.xml is not UTF-8 text");
        while (at_ < text_.size()) {
            const std::size_t open = text_.find('<', at_);
            if (open == std::string_view::npos)
                return;
            at_ = open;
            if (startsWith("<!--"))
                skipPast("-->");
            else if (startsWith("<![CDATA["))
                skipPast("]]>");
            else if (startsWith("<?"))
                skipPast("?>");
            else if (startsWith("<!ENTITY"))
                throw FormatError("stack.xml declares XML entities, which OpenRaster files never use");
            else if (startsWith("<!DOCTYPE"))
                at_ += 9; // its declarations, entities among them, are looked at one by one
            else
                checkTag();
        }
    }

  private:
    bool startsWith(std::string_view prefix) const { return text_.substr(at_, prefix.size()) == prefix; }

    void skipPast(std::string_view end)
    {
        const std::size_t found = text_.find(end, at_ + 1);
        at_ = found == std::string_view::npos ? text_.size() : found + end.size();
    }

    // Each attribute of an element has one '=' outside the quoted values. Each default value an
    // attribute list declares is quoted, and the reader adds it to every element it names: they
    // are counted over the whole DOCTYPE, whichever elements they are for.
    void checkTag()
    {
        const bool attributeList = startsWith("<!ATTLIST");
        int attributes = 0;
        char quote = 0;
        for (++at_; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
                if (attributeList && ++declaredDefaults_ > maxAttributesPerElement)
                    throw FormatError("stack.xml declares more than " + std::to_string(maxAttributesPerElement) +
                                      " attribute default values");
            } else if (c == '=') {
                if (++attributes > maxAttributesPerElement)
                    throw FormatError("an element of stack.xml has more than " +
                                      std::to_string(maxAttributesPerElement) + " attributes");
            } else if (c == '>') {
                ++at_;
                return;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    int declaredDefaults_ = 0;
};

class StackParser {
  public:
    explicit StackParser(const QByteArray& xml) : xml_(xml) {}

    void parse()
    {
        if (xml_.readNextStartElement()) {
            if (xml_.name() != QLatin1String("image"))
                throw FormatError("stack.xml does not start with an image element");
            const ElementAttributes image(xml_.attributes(), ownNamespace);
            canvasWidth = canvasSide(numberAttribute(image, QStringLiteral("w"), 0));
            canvasHeight = canvasSide(numberAttribute(image, QStringLiteral("h"), 0));
            // Our own files place the canvas at the flattened picture's corner, and say whether
            // it was set or followed the layers (files before that mark always followed them).
            Placement root;
            root.x = ownNumber(image, "origin-x");
            root.y = ownNumber(image, "origin-y");
            canvasFromLayers = image.hasAttribute(ownNamespace, QStringLiteral("origin-x")) &&
                               ownNumber(image, "fixed-canvas") != 1;
            while (xml_.readNextStartElement()) {
                if (xml_.name() == QLatin1String("stack") && !rootSeen_) {
                    rootSeen_ = true;
                    parseStack(root, 1);
                } else {
                    xml_.skipCurrentElement();
                }
            }
        }
        if (xml_.hasError())
            throw FormatError("stack.xml is not well-formed XML: " + xml_.errorString().toStdString() + " (line " +
                              std::to_string(xml_.lineNumber()) + ")");
        if (!rootSeen_)
            throw FormatError("stack.xml has no stack of layers");
    }

    std::deque<LayerElement> layers; // topmost first
    std::vector<GroupElement> groups;
    std::int32_t canvasWidth = 0;
    std::int32_t canvasHeight = 0;
    bool canvasFromLayers = false;

  private:
    static std::int32_t canvasSide(double side)
    {
        return side >= 1 && side <= double(maxPictureSide) ? std::int32_t(side) : 0;
    }

    double ownNumber(const ElementAttributes& attributes, const char* name)
    {
        if (!attributes.hasAttribute(ownNamespace, QLatin1StringView(name)))
            return 0;
        bool ok = false;
        const double value = attributes.value(ownNamespace, QLatin1StringView(name)).toDouble(&ok);
        if (!ok || !std::isfinite(value) || std::abs(value) > maxOffset)
            throw FormatError(std::string("the attribute ") + name + " is out of range");
        return value;
    }

    void parseStack(const Placement& placement, int depth)
    {
        if (depth > maxStackDepth)
            throw FormatError("stacks are nested more than " + std::to_string(maxStackDepth) + " deep");
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("layer")) {
                if (layers.size() >= maxLayerCount)
                    throw FormatError("the file holds more than " + std::to_string(maxLayerCount) + " layers");
                ElementAttributes attributes(xml_.attributes(), ownNamespace);
                const Placement layerPlacement = placementOf(attributes, placement);
                layers.push_back({std::move(attributes), layerPlacement});
                xml_.skipCurrentElement();
            } else if (xml_.name() == QLatin1String("stack")) {
                ElementAttributes attributes(xml_.attributes(), ownNamespace);
                const Placement nested = placementOf(attributes, placement);
                if (insideIsolated_ || attributes.value(QStringLiteral("isolation")) != QLatin1String("isolate")) {
                    parseStack(nested, depth + 1);
                    continue;
                }
                // The group's opacity and visibility are its composite's; its layers keep their own.
                Placement children;
                children.x = nested.x;
                children.y = nested.y;
                GroupElement group{std::move(attributes), nested, layers.size(), 0};
                insideIsolated_ = true;
                parseStack(children, depth + 1);
                insideIsolated_ = false;
                group.end = layers.size();
                if (group.end > group.first)
                    groups.push_back(std::move(group));
            } else {
                xml_.skipCurrentElement();
            }
        }
    }

    QXmlStreamReader xml_;
    bool rootSeen_ = false;
    bool insideIsolated_ = false;
};

// Our own attributes, each checked against its field's range.
class OwnSettings {
  public:
    explicit OwnSettings(const ElementAttributes& attributes) : attributes_(attributes) {}

    std::optional<std::int64_t> integer(const char* name, std::int64_t minimum, std::int64_t maximum) const
    {
        const QLatin1StringView key(name);
        if (!attributes_.hasAttribute(ownNamespace, key))
            return std::nullopt;
        bool ok = false;
        const qlonglong value = attributes_.value(ownNamespace, key).toLongLong(&ok);
        if (!ok || value < minimum || value > maximum)
            throw FormatError(std::string("the attribute ") + name + " holds \"" +
                              attributes_.value(ownNamespace, key).toString().toStdString() + "\" (" +
                              std::to_string(minimum) + " to " + std::to_string(maximum) + " expected)");
        return value;
    }
    void flag(const char* name, bool& field) const
    {
        if (const auto value = integer(name, 0, 1))
            field = *value == 1;
    }
    template <class Enum> void enumeration(const char* name, int last, Enum& field) const
    {
        if (const auto value = integer(name, 0, last))
            field = Enum(*value);
    }
    void number(const char* name, double& field) const
    {
        const QLatin1StringView key(name);
        if (!attributes_.hasAttribute(ownNamespace, key))
            return;
        bool ok = false;
        const double value = attributes_.value(ownNamespace, key).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            throw FormatError(std::string("the attribute ") + name + " is not a finite number");
        field = value;
    }
    QByteArray bytes(const char* name) const
    {
        return QByteArray::fromBase64(attributes_.value(ownNamespace, QLatin1StringView(name)).toLatin1());
    }

  private:
    const ElementAttributes& attributes_;
};

void applyOwnSettings(const OwnSettings& own, Layer& layer)
{
    if (const auto width = own.integer("width", 0, INT32_MAX))
        layer.width = std::int32_t(*width);
    if (const auto height = own.integer("height", 0, INT32_MAX))
        layer.height = std::int32_t(*height);
    own.flag("visible-box", layer.visibleBox);
    own.flag("cropped", layer.cropped);
    own.flag("locked", layer.locked);
    own.flag("selectable", layer.selectable);
    own.flag("mask", layer.mask);
    own.flag("magnify", layer.magnify.enabled);
    own.number("magnify-factor", layer.magnify.factor);
    own.enumeration("magnify-style", 1, layer.magnify.style);
    own.enumeration("magnify-source", 1, layer.magnify.source);
    own.enumeration("resample-filter", 13, layer.resampleFilter);
    own.flag("use-resample-filter", layer.useResampleFilter);
    own.flag("draw-outer", layer.drawOuter);
    const QByteArray userData = own.bytes("user-data");
    if (!userData.isEmpty()) {
        layer.allocateUserData(std::int32_t(userData.size()));
        std::copy(userData.begin(), userData.end(), layer.userData.get());
    }
}

class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : archive_(bytes) {}
    Reader(int descriptor, std::uint64_t size) : archive_(descriptor, size) {}

    LoadedOpenRaster read()
    {
        checkMimetype();
        const auto stackIndex = archive_.find("stack.xml");
        if (!stackIndex)
            throw FormatError("the archive has no stack.xml");
        LoadedOpenRaster loaded;
        std::deque<LayerElement> layers;
        std::vector<GroupElement> groups;
        {
            // The text and the XML reader's buffers go before the pictures come.
            const std::vector<std::uint8_t> xml = archive_.read(*stackIndex, maxStackXmlBytes);
            StackXmlScan({reinterpret_cast<const char*>(xml.data()), xml.size()}).check();
            StackParser parser(QByteArray(reinterpret_cast<const char*>(xml.data()), qsizetype(xml.size())));
            parser.parse();
            layers = std::move(parser.layers);
            groups = std::move(parser.groups);
            loaded.canvasWidth = parser.canvasWidth;
            loaded.canvasHeight = parser.canvasHeight;
            loaded.canvasFromLayers = parser.canvasFromLayers;
        }
        if (layers.empty())
            throw FormatError("the stack holds no layer");
        const std::size_t layerCount = layers.size();
        loaded.layers.reserve(layerCount);
        for (const LayerElement& element : layers)
            pictures_.expect(sourceOf(element), isMask(element));
        pictures_.checkClaims();
        // Parsed topmost first; the stack runs bottom up. Each element goes once its layer is made.
        for (; !layers.empty(); layers.pop_back())
            loaded.layers.push_back(makeLayer(layers.back(), loaded.unknownCompositeOps));
        for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
            IsolatedGroup read;
            read.first = layerCount - group->end;
            read.count = group->end - group->first;
            read.name = group->attributes.value(QStringLiteral("name")).toString().toStdString();
            read.opacity = group->placement.opacity;
            read.visible = group->placement.visible;
            read.operation = standardOperation(group->attributes, loaded.unknownCompositeOps);
            loaded.isolatedGroups.push_back(std::move(read));
        }
        return loaded;
    }

  private:
    void checkMimetype()
    {
        const auto index = archive_.find("mimetype");
        if (!index)
            return; // tolerated: some writers leave it out
        const std::vector<std::uint8_t> type = archive_.read(*index, 256);
        const std::string text(type.begin(), type.end());
        if (text != openRasterMimeType)
            throw FormatError("its mimetype is \"" + text.substr(0, 64) + "\", not " + std::string(openRasterMimeType));
    }

    // Our own picture where the shared one has the transparency folded in.
    static std::string sourceOf(const LayerElement& element)
    {
        const QString ownSource = element.attributes.value(ownNamespace, QStringLiteral("src")).toString();
        return (ownSource.isEmpty() ? element.attributes.value(QStringLiteral("src")).toString() : ownSource)
            .toStdString();
    }

    static bool isMask(const LayerElement& element)
    {
        bool mask = false;
        OwnSettings(element.attributes).flag("mask", mask);
        return mask;
    }

    std::unique_ptr<Layer> makeLayer(const LayerElement& element, std::vector<std::string>& unknownOps)
    {
        const ElementAttributes& attributes = element.attributes;
        const OwnSettings own(attributes);
        auto layer = std::make_unique<Layer>(pictures_.take(sourceOf(element), isMask(element)));
        layer->name = attributes.value(QStringLiteral("name")).toString().toStdString();
        layer->originX = std::int32_t(std::lround(element.placement.x));
        layer->originY = std::int32_t(std::lround(element.placement.y));
        layer->visible = element.placement.visible;
        applyOwnSettings(own, *layer);
        if (attributes.hasAttribute(ownNamespace, QStringLiteral("text-layer")))
            readTextLayerAttributes(attributes.inKeptNamespace(), ownNamespace, *layer);
        applyOpacity(element.placement.opacity, own.integer("transparency", 0, 255), own.integer("operation", 0, 255).has_value(), *layer);
        layer->operation = operationOf(attributes, own, unknownOps);
        return layer;
    }

    // Our transparency limits alpha (the smaller of the two counts); other programs multiply
    // alpha by opacity. Our files say the transparency itself and show others opacity 1 where
    // the layer has alpha, which stays so unless another program changed it. Files of other
    // programs have their opacity folded into per-pixel alpha, so that they compose as they did
    // there; our older files, which said only the opacity, keep it as the transparency.
    static void applyOpacity(double opacity, std::optional<std::int64_t> ownTransparency, bool ours, Layer& layer)
    {
        if (ownTransparency && (opacity == 1.0 || std::nearbyint(opacity * 255) == double(*ownTransparency))) {
            layer.transparency = std::int32_t(*ownTransparency);
            return;
        }
        Bitmap* alpha = layer.getBitmap().getAlphaChannelIfAny();
        if (ours || !alpha || alpha->getFull() || opacity >= 1.0) {
            layer.transparency = int(std::nearbyint(opacity * 255));
            return;
        }
        for (int y = 0; y < alpha->getHeight(); ++y) {
            std::uint8_t* row = alpha->getScanLine(y);
            for (int x = 0; x < alpha->getWidth(); ++x)
                row[x] = std::uint8_t(std::nearbyint(row[x] * opacity));
        }
        alpha->syncFull();
        layer.transparency = 255;
    }

    // Our own operation (also one this version does not know) when the standard op is still the
    // one we wrote for it (another program may have changed it since), else the standard op's
    // meaning.
    static BlendOp operationOf(const ElementAttributes& attributes, const OwnSettings& own,
                               std::vector<std::string>& unknownOps)
    {
        if (const auto ours = own.integer("operation", 0, 255)) {
            if (writtenForOperation(BlendOp(*ours), compositeOpText(attributes)))
                return BlendOp(*ours);
        }
        return standardOperation(attributes, unknownOps);
    }

    static std::string compositeOpText(const ElementAttributes& attributes)
    {
        return attributes.hasAttribute(QStringLiteral("composite-op"))
                   ? attributes.value(QStringLiteral("composite-op")).toString().toStdString()
                   : std::string("svg:src-over");
    }

    // The meaning of the standard op; an unknown one is noted once and read as normal.
    static BlendOp standardOperation(const ElementAttributes& attributes, std::vector<std::string>& unknownOps)
    {
        const std::string op = compositeOpText(attributes);
        if (const auto meaning = blendOpOfCompositeOp(op))
            return *meaning;
        if (std::find(unknownOps.begin(), unknownOps.end(), op) == unknownOps.end())
            unknownOps.push_back(op);
        return BlendOp::Normal;
    }

    ZipReader archive_;
    LayerPictures pictures_{archive_, openRasterDecodeBudget()};
};

// What `read` throws, as a FileError naming the file.
template <class Read> LoadedOpenRaster withFileErrors(const std::string& fileName, Read read)
{
    try {
        return read();
    } catch (const std::bad_alloc&) {
        throw FileError(FileError::Action::Load, FileError::Kind::OpenRaster, fileName,
                        "there is not enough memory to read it");
    } catch (const std::exception& error) {
        throw FileError(FileError::Action::Load, FileError::Kind::OpenRaster, fileName, error.what());
    }
}

} // namespace

bool looksLikeOpenRaster(std::span<const std::uint8_t> bytes)
{
    // A local file header, then the name "mimetype" and the stored type right after it.
    static constexpr std::string_view name = "mimetype";
    if (bytes.size() < 30 + name.size() + openRasterMimeType.size() || bytes[0] != 'P' || bytes[1] != 'K')
        return false;
    const auto at = [&](std::size_t offset, std::string_view text) {
        return std::equal(text.begin(), text.end(), bytes.begin() + std::ptrdiff_t(offset));
    };
    const std::size_t extra = bytes[28] | std::size_t(bytes[29]) << 8;
    const std::size_t typeAt = 30 + name.size() + extra;
    return at(30, name) && bytes.size() >= typeAt + openRasterMimeType.size() && at(typeAt, openRasterMimeType);
}

LoadedOpenRaster readOpenRaster(std::span<const std::uint8_t> bytes, const std::string& fileName)
{
    return withFileErrors(fileName, [&] {
        if (bytes.empty())
            throw FormatError("the file is empty");
        return Reader(bytes).read();
    });
}

LoadedOpenRaster readOpenRasterFile(const std::string& fileName)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(FileError::Action::Load, FileError::Kind::OpenRaster, fileName,
                        "it cannot be opened: " + file.errorString().toStdString());
    if (file.size() > maxLayersFileSize)
        throw FileError(FileError::Action::Load, FileError::Kind::OpenRaster, fileName,
                        "the file is larger than 4 GiB");
    // Read where the entries are: an archive of many small entries would otherwise hold the
    // whole file in memory beside its layers.
    return withFileErrors(fileName, [&] {
        if (file.size() == 0)
            throw FormatError("the file is empty");
        return Reader(file.handle(), std::uint64_t(file.size())).read();
    });
}

} // namespace quill
