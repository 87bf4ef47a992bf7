/*
 * Parses a layers file held in memory into new Layer objects. LayersReader first reads the header
 * and every property record in one pass through source_, collecting each layer's block offset; it
 * then locates every picture block, refuses overlapping ones, and only then decodes each block,
 * PNG or zlib-compressed raw, into its layer's bitmap. Offsets are absolute: origin_ is the device
 * position of bytes_[0], so a stored offset minus origin_ indexes bytes_. Errors are thrown as
 * load errors naming the layer, and loadLayers touches the stack only after a complete read.
 */
#include "layers/LayersFileReader.h"

#include "layers/ByteSource.h"
#include "layers/LayerRecord.h"
#include "layers/PngBlock.h"
#include "layers/RawBlock.h"
#include "layers/ZlibStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

namespace quill {

namespace {

// Where one layer's picture block lies, as offsets into the data.
struct BlockExtent {
    std::size_t begin = 0;
    std::size_t end = 0;
};

class LayersReader {
public:
    LayersReader(std::span<const std::uint8_t> bytes, const std::string& fileName, std::int64_t origin)
        : bytes_(bytes), fileName_(fileName), origin_(origin), source_(bytes, origin, "file")
    {
    }

    LoadedLayers read(const Layer* previousBottom);

private:
    [[noreturn]] void fail(const std::string& detail) const
    {
        throw LayersFileError(LayersFileError::Action::Load, fileName_, detail);
    }
    [[noreturn]] void failLayer(std::size_t index, const std::string& detail) const
    {
        fail("layer " + std::to_string(index) + ": " + detail);
    }
    // One past the last byte, in the same absolute offsets as stored block positions.
    std::int64_t end() const { return origin_ + std::int64_t(bytes_.size()); }
    std::string endText() const { return "the end of the file (" + std::to_string(end()) + " bytes)"; }

    bool readHeader(LoadedLayers& result, std::int32_t& count);
    std::uint64_t readRecord(std::size_t index, Layer& layer, std::int32_t version);
    BlockExtent locateBlock(std::size_t index, std::uint64_t position, std::int64_t recordsEnd, std::int32_t codec);
    void checkOverlaps(const std::vector<BlockExtent>& extents) const;
    void decodeBlock(std::size_t index, const BlockExtent& extent, Layer& layer, std::int32_t codec);

    std::span<const std::uint8_t> bytes_;
    // Refers to the caller's string, so a reader must not outlive the fileName it was given.
    const std::string& fileName_;
    std::int64_t origin_;
    SpanSource source_;
};

// Every setting of a layer, not its buffer or owner.
void copySettings(const Layer& from, Layer& to)
{
    // Layer 0 of a load starts from these, so whatever its record does not set carries over from
    // the stack's previous bottom layer.
    to.width = from.width;
    to.height = from.height;
    to.visible = from.visible;
    to.visibleBox = from.visibleBox;
    to.transparency = from.transparency;
    to.originX = from.originX;
    to.originY = from.originY;
    to.screenBox = from.screenBox;
    to.cropped = from.cropped;
    to.locked = from.locked;
    to.selectable = from.selectable;
    to.magnify = from.magnify;
    to.operation = from.operation;
    to.userData = from.userData;
    to.userDataLength = from.userDataLength;
    to.resampleFilter = from.resampleFilter;
    to.useResampleFilter = from.useResampleFilter;
    to.name = from.name;
    to.mask = from.mask;
    to.drawInfo = from.drawInfo;
    to.drawOuter = from.drawOuter;
}

std::int32_t int32At(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    // The SpanSource is limited to those four bytes; each caller checks that they exist first.
    SpanSource source(bytes.subspan(offset, 4));
    return readI32(source);
}

bool LayersReader::readHeader(LoadedLayers& result, std::int32_t& count)
{
    if (bytes_.empty())
        fail("the file is empty");
    // Data shorter than the magic is compared over its own length, so a truncated file with the
    // right start is reported as cut short rather than as another format.
    const std::size_t magicBytes = std::min(bytes_.size(), layersFileMagicSize);
    if (std::memcmp(bytes_.data(), layersFileMagic, magicBytes) != 0)
        return false;
    // A non-positive value in the four bytes at offset 13 is reported through status NoVersion
    // instead of being thrown.
    if (bytes_.size() >= 17 && int32At(bytes_, 13) <= 0) {
        result.status = LayersFileStatus::NoVersion;
        return false;
    }
    if (bytes_.size() < std::size_t(layersHeaderSize))
        fail("the file ends after " + std::to_string(bytes_.size()) + " bytes, inside its " +
             std::to_string(layersHeaderSize) + "-byte header");
    source_.skip(layersFileMagicSize);
    result.version = readI32(source_);
    result.codec = readI32(source_);
    count = readI32(source_);
    if (result.version > layersFileVersion)
        fail("its version " + std::to_string(result.version) + " is newer than this program reads (" +
             std::to_string(layersFileVersion) + ")");
    if (result.codec != rawCodec && result.codec != pngCodec)
        fail("its picture codec " + std::to_string(result.codec) +
             " is not supported (PNG, 8, and raw blocks, -1, are)");
    if (count < 0)
        fail("its layer count " + std::to_string(count) + " is negative");
    // The smallest record the version allows bounds the count before anything is allocated for it:
    // 1,000 layers at a 100-byte minimum need 100,000 remaining bytes.
    const std::int64_t smallest = layerRecordSize(result.version, 0, 0);
    if (std::uint64_t(count) * std::uint64_t(smallest) > source_.remainingBound())
        fail("its layer count " + std::to_string(count) + " needs at least " +
             std::to_string(std::int64_t(count) * smallest) + " bytes of property records, more than " +
             endText() + " allows");
    return true;
}

std::uint64_t LayersReader::readRecord(std::size_t index, Layer& layer, std::int32_t version)
{
    try {
        readLayerSettings(source_, version, layer);
        // Cleared after reading, which also drops a value copied from the previous bottom layer.
        layer.screenBox = {};
        // Each record ends with the 64-bit absolute offset of its layer's picture block.
        return readU64(source_);
    } catch (const FormatError& error) {
        // Format errors are rethrown with the layer index in front.
        failLayer(index, error.what());
    }
}

BlockExtent LayersReader::locateBlock(std::size_t index, std::uint64_t position, std::int64_t recordsEnd,
                                      std::int32_t codec)
{
    // With both bounds checked, position - origin_ falls inside bytes_.
    if (position >= std::uint64_t(end()))
        failLayer(index, "picture block offset " + std::to_string(position) + " is past " + endText());
    if (std::int64_t(position) < recordsEnd)
        failLayer(index, "picture block offset " + std::to_string(position) +
                             " lies inside the header and property records (they end at byte " +
                             std::to_string(recordsEnd) + ")");
    const auto begin = std::size_t(std::int64_t(position) - origin_);
    const std::span<const std::uint8_t> rest = bytes_.subspan(begin);
    if (codec == pngCodec) {
        try {
            // A PNG failure ends in failLayer, so only raw blocks continue below.
            return {begin, begin + measurePngBlock(rest)};
        } catch (const FormatError& error) {
            failLayer(index, "the PNG block at offset " + std::to_string(position) + ": " + error.what());
        }
    }
    if (rest.size() < 4)
        failLayer(index, "the raw block at offset " + std::to_string(position) + " has no room for its length before " +
                             endText());
    // A raw block is a 32-bit length followed by that many bytes: length 50 at relative offset 100
    // spans 100 to 154.
    const std::int32_t length = int32At(rest, 0);
    if (length < 0)
        failLayer(index, "the raw block at offset " + std::to_string(position) + " has a negative length (" +
                             std::to_string(length) + ")");
    // rest holds at least 4 bytes here, so the subtraction cannot wrap.
    if (std::uint64_t(length) > rest.size() - 4)
        failLayer(index, "the raw block of " + std::to_string(length) + " bytes at offset " +
                             std::to_string(position) + " runs past " + endText());
    return {begin, begin + 4 + std::size_t(length)};
}

// Blocks that shared bytes would let a small file make the reader decode the same data many
// times over; the writer never produces them.
void LayersReader::checkOverlaps(const std::vector<BlockExtent>& extents) const
{
    // Once sorted by start, an overlap anywhere shows between neighbours: a block reaching past
    // the next start is caught there, and anything it reaches later starts no earlier. Equal
    // offsets of non-empty blocks count as overlapping.
    std::vector<std::size_t> order(extents.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return extents[a].begin < extents[b].begin; });
    for (std::size_t k = 1; k < order.size(); ++k) {
        const BlockExtent& before = extents[order[k - 1]];
        const BlockExtent& here = extents[order[k]];
        if (here.begin < before.end)
            failLayer(order[k], "picture block offset " + std::to_string(origin_ + std::int64_t(here.begin)) +
                                    " lies inside the picture block of layer " + std::to_string(order[k - 1]) +
                                    " (bytes " + std::to_string(origin_ + std::int64_t(before.begin)) + " to " +
                                    std::to_string(origin_ + std::int64_t(before.end)) + ")");
    }
}

void LayersReader::decodeBlock(std::size_t index, const BlockExtent& extent, Layer& layer, std::int32_t codec)
{
    const std::span<const std::uint8_t> block = bytes_.subspan(extent.begin, extent.end - extent.begin);
    try {
        if (codec == pngCodec) {
            // A mask keeps the pixel format it was stored in (a grey mask stays Gray8).
            readPngBlock(block, layer.getBitmap(), layer.mask ? PngPixels::Native : PngPixels::Converted);
            return;
        }
        // Skips the 4-byte length prefix, so the inflater sees only the compressed bytes.
        InflateSource inflater(block.subspan(4));
        if (!loadRAWFromBufferOrStream(layer.getBitmap(), {}, &inflater))
            throw FormatError(std::string("the raw picture block does not begin with \"") + rawBlockTag +
                              "\" and a raw version of 0 or more");
        // finish runs only after the raw picture has loaded.
        inflater.finish();
    } catch (const std::bad_alloc&) {
        failLayer(index, "there is not enough memory for its picture");
    } catch (const LayersFileError&) {
        throw;
    } catch (const std::exception& error) {
        failLayer(index, error.what());
    }
}

LoadedLayers LayersReader::read(const Layer* previousBottom)
{
    LoadedLayers result;
    std::int32_t count = 0;
    if (!readHeader(result, count))
        return result;

    // readHeader has bounded count by the data size, so these allocations stay in proportion to
    // the file.
    std::vector<std::uint64_t> positions(static_cast<std::size_t>(count));
    result.layers.reserve(std::size_t(count));
    for (std::size_t i = 0; i < std::size_t(count); ++i) {
        auto layer = std::make_unique<Layer>(nullptr);
        // Only layer 0 inherits the previous bottom layer's settings; its record then overwrites
        // what it holds.
        if (i == 0 && previousBottom)
            copySettings(*previousBottom, *layer);
        positions[i] = readRecord(i, *layer, result.version);
        result.layers.push_back(std::move(layer));
    }

    // No picture block may start before this point.
    const std::int64_t recordsEnd = source_.position();
    std::vector<BlockExtent> extents(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < extents.size(); ++i)
        extents[i] = locateBlock(i, positions[i], recordsEnd, result.codec);
    // Every block is located and checked before any is decoded, so a bad later block fails the
    // load before decoding starts.
    checkOverlaps(extents);

    for (std::size_t i = 0; i < extents.size(); ++i)
        decodeBlock(i, extents[i], *result.layers[i], result.codec);
    result.status = LayersFileStatus::Loaded;
    return result;
}

} // namespace

LoadedLayers readLayers(std::span<const std::uint8_t> bytes, const std::string& fileName,
                        const Layer* previousBottom, std::int64_t origin)
{
    return LayersReader(bytes, fileName, origin).read(previousBottom);
}

LayersFileStatus loadLayers(LayerStack& stack, std::span<const std::uint8_t> bytes, const std::string& fileName,
                            std::int64_t origin)
{
    // The stack's current bottom layer seeds the new layer 0 and supplies the owner of every
    // loaded layer.
    const Layer* bottom = stack.empty() ? nullptr : stack.front().get();
    LoadedLayers loaded = readLayers(bytes, fileName, bottom, origin);
    // Any status other than Loaded returns with the stack untouched.
    if (loaded.status != LayersFileStatus::Loaded)
        return loaded.status;
    if (loaded.layers.empty()) {
        if (!stack.empty())
            stack.resize(1);
        return loaded.status;
    }
    for (auto& layer : loaded.layers)
        layer->owner = bottom ? bottom->owner : nullptr;
    stack.swap(loaded.layers);
    return LayersFileStatus::Loaded;
}

bool isLayersFile(std::span<const std::uint8_t> bytes)
{
    // Unlike readHeader, a short or truncated header gives false here rather than an error.
    return bytes.size() >= std::size_t(layersHeaderSize) &&
           std::memcmp(bytes.data(), layersFileMagic, layersFileMagicSize) == 0 && int32At(bytes, 13) > 0;
}

} // namespace quill
