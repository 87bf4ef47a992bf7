#include "formats/lyr/LayersFileReader.h"

#include "formats/ByteSource.h"
#include "formats/DeflateBlock.h"
#include "formats/PngBlock.h"
#include "formats/ZlibStream.h"
#include "formats/lyr/CanvasRecord.h"
#include "formats/lyr/LayerRecord.h"
#include "formats/lyr/RawBlock.h"
#include "pixels/HugePages.h"
#include "pixels/ParallelBands.h"
#include "pixels/PictureLimits.h"
#include "pixels/SystemMemory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace quill {

namespace {

constexpr std::int64_t unknownMemoryBudget = std::int64_t(1) << 32;
constexpr std::size_t inputPartSize = 64 * 1024;

std::atomic<std::int64_t> decodeBudgetSetting{-1};

// Where one layer's picture block lies (offsets into the input) and what decoding it allocates.
struct BlockPlan {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::int64_t decodedBytes = 0;
    std::int64_t wholeDataBytes = 0; // a PNG block's image data inflated, when decoded whole
};

// One decompressor for every raw block that one thread reads: a file of many small layers would
// otherwise set up zlib's working memory for each of them.
class ReusedInflater {
public:
    InflateSource& start(ByteSource& compressed, std::uint64_t length)
    {
        if (inflater_)
            inflater_->restart(compressed, length);
        else
            inflater_ = std::make_unique<InflateSource>(compressed, length);
        return *inflater_;
    }

private:
    std::unique_ptr<InflateSource> inflater_;
};

class LayersReader {
public:
    LayersReader(RandomAccessInput& input, const std::string& fileName, std::int64_t origin)
        : input_(input), fileName_(fileName), origin_(origin), size_(input.size())
    {
    }

    LoadedLayers read(const Layer* previousBottom);

private:
    [[noreturn]] void fail(const std::string& detail) const
    {
        throw FileError(FileError::Action::Load, FileError::Kind::LayersFile, fileName_, detail);
    }
    [[noreturn]] void failLayer(std::size_t index, const std::string& detail) const
    {
        fail("layer " + std::to_string(index) + ": " + detail);
    }
    std::int64_t end() const { return origin_ + size_; }
    std::string endText() const { return "the end of the file (" + std::to_string(end()) + " bytes)"; }
    std::string offsetText(const BlockPlan& block) const { return std::to_string(origin_ + block.begin); }
    std::string needText(std::int64_t bytes) const
    {
        return "the pictures need " + std::to_string(bytes) + " bytes once decoded, more than the " +
               std::to_string(budget_) + " bytes of memory available for them";
    }

    bool readHeader(LoadedLayers& result, std::int32_t& count);
    std::uint64_t readRecord(std::size_t index, ByteSource& records, Layer& layer, std::int32_t version);
    BlockPlan locateBlock(std::size_t index, std::uint64_t position, std::int64_t recordsEnd,
                          const Layer& layer, std::int32_t codec);
    void checkOverlaps(const std::vector<BlockPlan>& blocks) const;
    bool rawBlocksSurelyFit(const std::vector<BlockPlan>& blocks) const;
    void planRawBlock(std::size_t index, BlockPlan& block, ReusedInflater& inflater);
    void checkBudget(const std::vector<BlockPlan>& blocks);
    void decodeBlocks(const std::vector<BlockPlan>& blocks, LayerStack& layers, std::int32_t codec);
    void decodeBlock(std::size_t index, const BlockPlan& block, Layer& layer, std::int32_t codec,
                     ReusedInflater& inflater, PngReadScratch& pngScratch);
    void decodeRawBlock(const BlockPlan& block, Bitmap& bitmap, ReusedInflater& inflater);
    void admitAlpha(std::int64_t alphaBytes);

    RandomAccessInput& input_;
    const std::string& fileName_;
    std::int64_t origin_;
    std::int64_t size_;
    std::int64_t budget_ = 0;
    // Every picture's bytes, and the alpha planes of raw blocks admitted so far (by any thread).
    std::atomic<std::int64_t> decoded_ = 0;
    bool countAlpha_ = true; // false when no raw block can reach the budget whatever it holds
};

// Every setting of a layer, not its buffer or owner.
void copySettings(const Layer& from, Layer& to)
{
    applySettings(to, from);
}

std::int32_t int32At(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    SpanSource source(bytes.subspan(offset, 4));
    return readI32(source);
}

std::int64_t automaticBudget()
{
    const std::int64_t available = availablePhysicalMemory();
    return available > 0 ? available : unknownMemoryBudget;
}

bool LayersReader::readHeader(LoadedLayers& result, std::int32_t& count)
{
    if (size_ == 0)
        fail("the file is empty");
    std::array<std::uint8_t, layersHeaderSize> header{};
    const auto headerBytes = std::size_t(std::min<std::int64_t>(size_, layersHeaderSize));
    input_.readAt(0, header.data(), headerBytes);
    const std::span<const std::uint8_t> head(header.data(), headerBytes);
    if (std::memcmp(head.data(), layersFileMagic, std::min(headerBytes, layersFileMagicSize)) != 0)
        return false;
    if (headerBytes >= 17 && int32At(head, 13) <= 0) {
        result.status = LayersFileStatus::NoVersion;
        result.version = int32At(head, 13);
        return false;
    }
    if (headerBytes < std::size_t(layersHeaderSize))
        fail("the file ends after " + std::to_string(size_) + " bytes, inside its " +
             std::to_string(layersHeaderSize) + "-byte header");
    result.version = int32At(head, 13);
    result.codec = int32At(head, 17);
    count = int32At(head, 21);
    if (result.version > layersFileVersion)
        fail("its version " + std::to_string(result.version) + " is newer than this program reads (" +
             std::to_string(layersFileVersion) + ")");
    if (result.codec != rawCodec && result.codec != pngCodec)
        fail("its picture codec " + std::to_string(result.codec) +
             " is not supported (PNG, 8, and raw blocks, -1, are)");
    if (count < 0)
        fail("its layer count " + std::to_string(count) + " is negative");
    const std::int64_t smallest = layerRecordSize(result.version, 0, 0);
    if (std::int64_t(count) * smallest > size_ - layersHeaderSize)
        fail("its layer count " + std::to_string(count) + " needs at least " +
             std::to_string(std::int64_t(count) * smallest) + " bytes of property records, more than " +
             endText() + " allows");
    return true;
}

std::uint64_t LayersReader::readRecord(std::size_t index, ByteSource& records, Layer& layer,
                                       std::int32_t version)
{
    try {
        readLayerSettings(records, version, layer);
        return readU64(records);
    } catch (const FormatError& error) {
        failLayer(index, error.what());
    }
}

BlockPlan LayersReader::locateBlock(std::size_t index, std::uint64_t position, std::int64_t recordsEnd,
                                    const Layer& layer, std::int32_t codec)
{
    if (position >= std::uint64_t(end()))
        failLayer(index, "picture block offset " + std::to_string(position) + " is past " + endText());
    if (std::int64_t(position) < recordsEnd)
        failLayer(index, "picture block offset " + std::to_string(position) +
                             " lies inside the header and property records (they end at byte " +
                             std::to_string(recordsEnd) + ")");
    const std::int64_t begin = std::int64_t(position) - origin_;
    if (codec == pngCodec) {
        try {
            InputSource source(input_, begin, size_, origin_);
            // A mask keeps the pixel format it was stored in (a grey mask stays Gray8).
            const PngBlockInfo png =
                measurePngBlock(source, layer.mask ? PngPixels::Native : PngPixels::Converted);
            return {begin, begin + std::int64_t(png.length), png.decodedBytes, png.wholeDataBytes};
        } catch (const FormatError& error) {
            failLayer(index, "the PNG block at offset " + std::to_string(position) + ": " + error.what());
        }
    }
    if (size_ - begin < 4)
        failLayer(index, "the raw block at offset " + std::to_string(position) + " has no room for its length before " +
                             endText());
    std::array<std::uint8_t, 4> lengthBytes{};
    input_.readAt(begin, lengthBytes.data(), lengthBytes.size());
    const std::int32_t length = int32At(lengthBytes, 0);
    if (length < 0)
        failLayer(index, "the raw block at offset " + std::to_string(position) + " has a negative length (" +
                             std::to_string(length) + ")");
    if (length > size_ - begin - 4)
        failLayer(index, "the raw block of " + std::to_string(length) + " bytes at offset " +
                             std::to_string(position) + " runs past " + endText());
    return {begin, begin + 4 + length, 0, 0};
}

// Blocks that shared bytes would let a small file make the reader decode the same data many
// times over; the writer never produces them.
void LayersReader::checkOverlaps(const std::vector<BlockPlan>& blocks) const
{
    std::vector<std::size_t> order(blocks.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return blocks[a].begin < blocks[b].begin; });
    for (std::size_t k = 1; k < order.size(); ++k) {
        const BlockPlan& before = blocks[order[k - 1]];
        const BlockPlan& here = blocks[order[k]];
        if (here.begin < before.end)
            failLayer(order[k], "picture block offset " + offsetText(here) +
                                    " lies inside the picture block of layer " +
                                    std::to_string(order[k - 1]) + " (bytes " + offsetText(before) + " to " +
                                    std::to_string(origin_ + before.end) + ")");
    }
}

[[noreturn]] void throwWrongRawTag()
{
    throw FormatError(std::string("the raw picture block does not begin with \"") + rawBlockTag +
                      "\" and a raw version of 0 or more");
}

// A raw block cannot decode to more than its zlib stream can inflate to. When even that bound,
// over all blocks, stays within the budget, there is nothing to count: a file of many small
// layers then inflates each of them once, not twice.
bool LayersReader::rawBlocksSurelyFit(const std::vector<BlockPlan>& blocks) const
{
    std::int64_t bound = 0;
    for (const BlockPlan& block : blocks)
        bound += maxInflatedSize(block.end - block.begin - 4);
    return bound <= budget_;
}

// Only the raw block's header is inflated: its shape tells what decoding will allocate. Whether
// it has an alpha plane shows only after the rows; that is admitted when it comes.
void LayersReader::planRawBlock(std::size_t index, BlockPlan& block, ReusedInflater& inflater)
{
    try {
        InputSource compressed(input_, block.begin + 4, block.end, origin_);
        const std::optional<RawShape> shape =
            readRawShape(inflater.start(compressed, std::uint64_t(block.end - block.begin - 4)));
        if (!shape)
            throwWrongRawTag();
        block.decodedBytes = shape->pixelBytes;
    } catch (const FormatError& error) {
        failLayer(index, error.what());
    }
}

void LayersReader::checkBudget(const std::vector<BlockPlan>& blocks)
{
    std::int64_t total = 0;
    for (const BlockPlan& block : blocks)
        total += block.decodedBytes;
    decoded_ = total;
    if (total > budget_)
        fail(needText(total));
}

// Blocks read side by side come in no fixed order: which layer's alpha plane is the first that
// no longer fits may differ from run to run, but a file beyond the budget is refused either way.
void LayersReader::admitAlpha(std::int64_t alphaBytes)
{
    if (!countAlpha_)
        return;
    std::int64_t before = decoded_.load();
    do {
        if (before + alphaBytes > budget_)
            throw FormatError("with its alpha plane " + needText(before + alphaBytes));
    } while (!decoded_.compare_exchange_weak(before, before + alphaBytes));
}

// The block is inflated in one call into memory and read from there. Only its header is inflated
// on its own first, for the size of the rest; a stream that the one call refuses is read again
// through the streaming decompressor, which says what is wrong with it.
void LayersReader::decodeRawBlock(const BlockPlan& block, Bitmap& bitmap, ReusedInflater& inflater)
{
    const auto compressedBytes = std::size_t(block.end - block.begin - 4);
    const auto compressedStore = std::make_unique_for_overwrite<std::uint8_t[]>(compressedBytes);
    adviseHugePages(compressedStore.get(), compressedBytes);
    const std::span<const std::uint8_t> compressed(compressedStore.get(), compressedBytes);
    // In parts, so that no read holds the input (shared by the threads) for long.
    for (std::size_t at = 0; at < compressedBytes; at += inputPartSize)
        input_.readAt(block.begin + 4 + std::int64_t(at), compressedStore.get() + at,
                      std::min(inputPartSize, compressedBytes - at));
    const auto admit = [this](std::int64_t alphaBytes) { admitAlpha(alphaBytes); };

    SpanSource head(compressed, origin_ + block.begin + 4);
    InflateSource& headSource = inflater.start(head, compressedBytes);
    const std::optional<RawShape> shape = readRawShape(headSource);
    if (!shape)
        throwWrongRawTag();
    // The header, the rows, the alpha flag and, should there be one, the alpha plane and its flag.
    const auto wholeBytes =
        std::size_t(headSource.inflatedSize() + std::uint64_t(shape->pixelBytes + shape->alphaBytes) + 2);
    auto whole = std::make_unique_for_overwrite<std::uint8_t[]>(wholeBytes);
    adviseHugePages(whole.get(), wholeBytes);
    const InflateOutcome outcome = inflateZlib(compressed, {whole.get(), wholeBytes});
    if (outcome.status == InflateStatus::Complete && outcome.consumed == compressedBytes) {
        SpanSource inflated({whole.get(), outcome.produced}, 0, "raw block");
        if (!loadRAWFromStream(bitmap, inflated, admit))
            throwWrongRawTag();
        if (inflated.remainingBound() != 0)
            throw FormatError("the zlib stream holds more than the " +
                              std::to_string(outcome.produced - inflated.remainingBound()) +
                              " bytes its block describes");
        return;
    }
    whole.reset();
    SpanSource again(compressed, origin_ + block.begin + 4);
    InflateSource& source = inflater.start(again, compressedBytes);
    if (!loadRAWFromStream(bitmap, source, admit))
        throwWrongRawTag();
    source.finish();
}

// The layers' blocks are decoded side by side, each thread with its own decompressor and its own
// layers. A failure is reported for the lowest layer that fails, as reading them in order would:
// layers above a failed one are not started, those below it still run to their end.
void LayersReader::decodeBlocks(const std::vector<BlockPlan>& blocks, LayerStack& layers, std::int32_t codec)
{
    const std::size_t count = blocks.size();
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> lowestFailure = count;
    std::size_t largestBlock = 0, largestWholeData = 0;
    for (const BlockPlan& block : blocks) {
        largestBlock = std::max(largestBlock, std::size_t(block.end - block.begin));
        largestWholeData = std::max(largestWholeData, std::size_t(block.wholeDataBytes));
    }
    forEachBand(int(count), 1, [&](int first, int end) {
        ReusedInflater inflater;
        PngReadScratch pngScratch;
        if (codec == pngCodec)
            pngScratch.expect(largestBlock, largestWholeData);
        for (auto i = std::size_t(first); i < std::size_t(end) && i < lowestFailure.load(); ++i) {
            try {
                decodeBlock(i, blocks[i], *layers[i], codec, inflater, pngScratch);
            } catch (...) {
                failures[i] = std::current_exception();
                std::size_t lowest = lowestFailure.load();
                while (i < lowest && !lowestFailure.compare_exchange_weak(lowest, i)) {
                }
                return;
            }
        }
    });
    if (lowestFailure < count)
        std::rethrow_exception(failures[lowestFailure]);
}

void LayersReader::decodeBlock(std::size_t index, const BlockPlan& block, Layer& layer, std::int32_t codec,
                               ReusedInflater& inflater, PngReadScratch& pngScratch)
{
    try {
        if (codec == pngCodec) {
            InputSource source(input_, block.begin, block.end, origin_);
            readPngBlock(source, std::uint64_t(block.end - block.begin), layer.getBitmap(),
                         layer.mask ? PngPixels::Native : PngPixels::Converted, pngScratch);
            return;
        }
        decodeRawBlock(block, layer.getBitmap(), inflater);
    } catch (const std::bad_alloc&) {
        failLayer(index, "there is not enough memory for its picture");
    } catch (const FileError&) {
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
    const std::int64_t setting = decodeBudgetSetting.load();
    budget_ = setting >= 0 ? setting : automaticBudget();

    InputSource records(input_, layersHeaderSize, size_, origin_);
    std::vector<std::uint64_t> positions(static_cast<std::size_t>(count));
    result.layers.reserve(std::size_t(count));
    for (std::size_t i = 0; i < std::size_t(count); ++i) {
        auto layer = std::make_unique<Layer>();
        if (i == 0 && previousBottom)
            copySettings(*previousBottom, *layer);
        positions[i] = readRecord(i, records, *layer, result.version);
        result.layers.push_back(std::move(layer));
    }

    const std::int64_t recordsEnd = records.position();
    std::vector<BlockPlan> blocks(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = locateBlock(i, positions[i], recordsEnd, *result.layers[i], result.codec);
    checkOverlaps(blocks);
    if (result.codec == rawCodec && rawBlocksSurelyFit(blocks))
        countAlpha_ = false;
    else if (result.codec == rawCodec) {
        ReusedInflater inflater;
        for (std::size_t i = 0; i < blocks.size(); ++i)
            planRawBlock(i, blocks[i], inflater);
    }
    checkBudget(blocks);

    decodeBlocks(blocks, result.layers, result.codec);
    takeCanvasRecord(result.layers);
    result.status = LayersFileStatus::Loaded;
    return result;
}

} // namespace

std::int64_t getLayersDecodeBudget()
{
    return decodeBudgetSetting.load();
}

void setLayersDecodeBudget(std::int64_t bytes)
{
    decodeBudgetSetting.store(bytes);
}

LoadedLayers readLayers(RandomAccessInput& input, const std::string& fileName, const Layer* previousBottom,
                        std::int64_t origin)
{
    try {
        return LayersReader(input, fileName, origin).read(previousBottom);
    } catch (const FormatError& error) {
        // What the reader did not put in its own words: the input failing to deliver its bytes.
        throw FileError(FileError::Action::Load, FileError::Kind::LayersFile, fileName, error.what());
    }
}

LoadedLayers readLayers(std::span<const std::uint8_t> bytes, const std::string& fileName,
                        const Layer* previousBottom, std::int64_t origin)
{
    SpanInput input(bytes);
    return readLayers(input, fileName, previousBottom, origin);
}

LayersFileStatus loadLayers(LayerStack& stack, RandomAccessInput& input, const std::string& fileName,
                            std::int64_t origin)
{
    const Layer* bottom = stack.empty() ? nullptr : stack.front().get();
    LoadedLayers loaded = readLayers(input, fileName, bottom, origin);
    if (loaded.status != LayersFileStatus::Loaded)
        return loaded.status;
    if (loaded.layers.empty()) {
        stack.keepBottomOnly();
        return loaded.status;
    }
    stack.replaceAll(std::move(loaded.layers));
    return LayersFileStatus::Loaded;
}

LayersFileStatus loadLayers(LayerStack& stack, std::span<const std::uint8_t> bytes,
                            const std::string& fileName, std::int64_t origin)
{
    SpanInput input(bytes);
    return loadLayers(stack, input, fileName, origin);
}

bool isLayersFile(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= std::size_t(layersHeaderSize) &&
           std::memcmp(bytes.data(), layersFileMagic, layersFileMagicSize) == 0 && int32At(bytes, 13) > 0;
}

} // namespace quill
