/*
 * Writes a layers file to a seekable sink in two passes. First come the header and every layer's
 * property record, each record ending in a zero placeholder where its picture block's position
 * belongs. Then every picture is encoded in memory, side by side on several threads. The blocks
 * are appended in layer order, and after each one its record's placeholder is seeked back to and
 * overwritten with the block's absolute position. checkRequest refuses a bad request before the
 * sink sees a byte. A raw block is the raw buffer layout deflated behind an int32 length; a PNG
 * block is whatever writePngBlock produces.
 */
#include "formats/lyr/LayersFileWriter.h"

#include "formats/DeflateBlock.h"
#include "formats/PngBlock.h"
#include "formats/lyr/CanvasRecord.h"
#include "formats/lyr/RawBlock.h"
#include "pixels/ParallelBands.h"

#include <climits>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill {

namespace {

// Runs before anything is written, so a refused request leaves the sink untouched. The layer count
// is capped at INT32_MAX because the header stores it as an int32.
void checkRequest(std::span<const Layer* const> layers, std::int32_t codec, std::int32_t version)
{
    if (codec != rawCodec && codec != pngCodec)
        throw std::invalid_argument("Picture codec " + std::to_string(codec) +
                                    " cannot be written; layers files use PNG (8) or raw blocks (-1)");
    if (version < oldestLayersFileVersion || version > layersFileVersion)
        throw std::invalid_argument("Layers file version " + std::to_string(version) + " cannot be written");
    if (layers.size() > std::size_t(INT32_MAX))
        throw std::length_error("Too many layers for a layers file");
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (!layers[i])
            throw std::invalid_argument("Layer " + std::to_string(i) + " is missing");
        // Raw blocks can describe an empty picture; PNG blocks cannot.
        if (codec == pngCodec && layers[i]->getBitmap().isEmpty())
            throw std::invalid_argument("Layer " + std::to_string(i) +
                                        " has an empty picture, which PNG cannot store; use raw blocks");
    }
}

// An int32 byte count, then the raw buffer block deflated.
std::vector<std::uint8_t> compressedRawBlock(const Bitmap& bitmap)
{
    // Sized exactly by calcRAWSize, which saveRAWToBufferOrStream checks again before writing into
    // it.
    std::vector<std::uint8_t> raw(std::size_t(calcRAWSize(bitmap)));
    saveRAWToBufferOrStream(bitmap, raw, nullptr);
    const DeflatedBlock compressed = deflateZlibBlock(raw);
    // Frees the uncompressed bytes before the block buffer is allocated, so three copies of the
    // picture are never held at once.
    raw = {};
    // The length field is an int32, and the reader refuses a negative one, so a larger stream
    // could not be described.
    if (compressed.size > std::size_t(INT32_MAX))
        throw std::length_error("A picture compresses to " + std::to_string(compressed.size) +
                                " bytes, more than a raw block can hold");
    MemorySink block;
    block.expect(4 + compressed.size);
    writeI32(block, std::int32_t(compressed.size));
    block.write(compressed.data.get(), compressed.size);
    return block.takeBytes();
}

std::vector<std::uint8_t> encodedBlock(const Bitmap& bitmap, std::int32_t codec)
{
    if (codec == rawCodec)
        return compressedRawBlock(bitmap);
    MemorySink block;
    writePngBlock(block, bitmap);
    return block.takeBytes();
}

// The layers are encoded side by side, one at a time per thread; the file's bytes do not depend
// on how many threads there are. A failure is reported for the lowest layer that fails.
std::vector<std::vector<std::uint8_t>> encodedBlocks(std::span<const Layer* const> layers, std::int32_t codec)
{
    std::vector<std::vector<std::uint8_t>> blocks(layers.size());
    std::vector<std::exception_ptr> failures(layers.size());
    // Each layer is encoded into its own slot, so the threads share nothing. Every layer runs even
    // after one fails. The loop below rethrows the first failure in index order, so the lowest
    // failing layer is reported whatever the threads' timing.
    forEachBand(int(layers.size()), 1, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            try {
                blocks[std::size_t(i)] = encodedBlock(layers[std::size_t(i)]->getBitmap(), codec);
            } catch (...) {
                failures[std::size_t(i)] = std::current_exception();
            }
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return blocks;
}

// `bottomSettings`, when given, is written in place of layer 0's settings.
void writeStack(SeekableSink& sink, std::span<const Layer* const> layers, std::int32_t codec, std::int32_t version,
                const LayerSettings* bottomSettings)
{
    // TIFF is written as PNG, mapped before checkRequest so that it passes.
    if (codec == tiffCodec)
        codec = pngCodec;
    checkRequest(layers, codec, version);

    sink.write(layersFileMagic, layersFileMagicSize);
    writeI32(sink, version);
    writeI32(sink, codec);
    writeI32(sink, std::int32_t(layers.size()));

    std::vector<std::int64_t> positionFields;
    positionFields.reserve(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        writeLayerSettings(sink, i == 0 && bottomSettings ? *bottomSettings : *layers[i], version);
        // Keeps the position of the 8-byte field so it can be patched once the block's place is
        // known.
        positionFields.push_back(sink.position());
        writeU64(sink, 0);
    }

    // All blocks are held in memory together before the first is written.
    const std::vector<std::vector<std::uint8_t>> blocks = encodedBlocks(layers, codec);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // Each block starts at the current end of the sink. The first one lands directly after the
        // last record, and each later one directly after the block before it.
        const std::int64_t blockAt = sink.position();
        sink.seek(positionFields[i]);
        writeU64(sink, std::uint64_t(blockAt));
        sink.seek(blockAt);
        sink.write(blocks[i].data(), blocks[i].size());
    }
}

} // namespace

void writeLayers(SeekableSink& sink, std::span<const Layer* const> layers, std::int32_t codec, std::int32_t version)
{
    writeStack(sink, layers, codec, version, nullptr);
}

void writeLayers(SeekableSink& sink, const LayerStack& layers, std::int32_t codec)
{
    std::vector<const Layer*> pointers;
    pointers.reserve(layers.size());
    for (const auto& layer : layers)
        pointers.push_back(layer.get());
    // A canvas the layers cannot tell goes along in layer 0's user data.
    const std::optional<LayerSettings> bottom = bottomSettingsWithCanvas(layers);
    // Layer 0's settings are replaced only when bottomSettingsWithCanvas returns a value.
    writeStack(sink, pointers, codec, layersFileVersion, bottom ? &*bottom : nullptr);
}

} // namespace quill
