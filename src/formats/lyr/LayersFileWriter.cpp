#include "formats/lyr/LayersFileWriter.h"

#include "formats/PngBlock.h"
#include "formats/ZlibStream.h"
#include "formats/lyr/RawBlock.h"

#include <climits>
#include <string>
#include <vector>

namespace quill {

namespace {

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
        if (codec == pngCodec && layers[i]->getBitmap().isEmpty())
            throw std::invalid_argument("Layer " + std::to_string(i) +
                                        " has an empty picture, which PNG cannot store; use raw blocks");
    }
}

// An int32 byte count, then the raw buffer block deflated; the count is filled in afterwards.
void writeCompressedRawBlock(SeekableSink& sink, const Bitmap& bitmap)
{
    const std::int64_t lengthAt = sink.position();
    writeI32(sink, 0);
    DeflateSink deflater(sink);
    saveRAWToBufferOrStream(bitmap, {}, &deflater);
    deflater.finish();
    if (deflater.compressedSize() > std::uint64_t(INT32_MAX))
        throw std::length_error("A picture compresses to " + std::to_string(deflater.compressedSize()) +
                                " bytes, more than a raw block can hold");
    const std::int64_t end = sink.position();
    sink.seek(lengthAt);
    writeI32(sink, std::int32_t(deflater.compressedSize()));
    sink.seek(end);
}

} // namespace

void writeLayers(SeekableSink& sink, std::span<const Layer* const> layers, std::int32_t codec, std::int32_t version)
{
    if (codec == tiffCodec)
        codec = pngCodec;
    checkRequest(layers, codec, version);

    sink.write(layersFileMagic, layersFileMagicSize);
    writeI32(sink, version);
    writeI32(sink, codec);
    writeI32(sink, std::int32_t(layers.size()));

    std::vector<std::int64_t> positionFields;
    positionFields.reserve(layers.size());
    for (const Layer* layer : layers) {
        writeLayerSettings(sink, *layer, version);
        positionFields.push_back(sink.position());
        writeU64(sink, 0);
    }

    for (std::size_t i = 0; i < layers.size(); ++i) {
        const std::int64_t blockAt = sink.position();
        sink.seek(positionFields[i]);
        writeU64(sink, std::uint64_t(blockAt));
        sink.seek(blockAt);
        if (codec == rawCodec)
            writeCompressedRawBlock(sink, layers[i]->getBitmap());
        else
            writePngBlock(sink, layers[i]->getBitmap());
    }
}

void writeLayers(SeekableSink& sink, const LayerStack& layers, std::int32_t codec)
{
    std::vector<const Layer*> pointers;
    pointers.reserve(layers.size());
    for (const auto& layer : layers)
        pointers.push_back(layer.get());
    writeLayers(sink, pointers, codec);
}

} // namespace quill
