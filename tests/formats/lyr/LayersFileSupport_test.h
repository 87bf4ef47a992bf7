#pragma once

#include "formats/lyr/LayersFileWriter.h"
#include "formats/lyr/RawBlock.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

// Helpers shared by the layers-file tests: buffers with a pattern in every byte of every row
// (padding included, so a raw round trip can be compared byte for byte), and comparisons.
namespace quill::lyrtest {

inline std::uint8_t patternByte(int x, int y, int seed)
{
    return std::uint8_t((x * 13 + y * 29 + seed * 71 + 5) & 0xFF);
}

inline void fillPattern(Bitmap& bitmap, int seed)
{
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        std::uint8_t* row = bitmap.getScanLine(y);
        for (int x = 0; x < bitmap.getRowLen(); ++x)
            row[x] = patternByte(x, y, seed);
    }
}

inline void fillAlphaPattern(Bitmap& bitmap, int seed)
{
    Bitmap& alpha = bitmap.getAlphaChannel();
    fillPattern(alpha, seed + 100);
    alpha.setFull(false);
}

// A w x h buffer of the format with the pattern in every byte, a palette for Palette8, and an
// alpha plane when asked.
inline std::unique_ptr<Bitmap> makeBitmap(int width, int height, PixelFormat format, int seed, bool alpha)
{
    auto bitmap = std::make_unique<Bitmap>(width, height, format);
    fillPattern(*bitmap, seed);
    for (int i = 0; i < bitmap->getPaletteLen(); ++i)
        bitmap->setPalette(i, {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7 + seed)});
    if (alpha)
        fillAlphaPattern(*bitmap, seed);
    return bitmap;
}

inline std::unique_ptr<Layer> makeLayer(int width, int height, PixelFormat format, int seed, bool alpha)
{
    return std::make_unique<Layer>(makeBitmap(width, height, format, seed, alpha));
}

inline std::vector<std::uint8_t> rowBytes(const Bitmap& bitmap, int y, int count)
{
    const std::uint8_t* row = bitmap.getScanLine(y);
    return {row, row + count};
}

// Same shape and the same bytes in every row; `bytesPerRow` -1 compares whole rows.
inline void expectSameRows(const Bitmap& expected, const Bitmap& actual, int bytesPerRow = -1)
{
    ASSERT_EQ(expected.getWidth(), actual.getWidth());
    ASSERT_EQ(expected.getHeight(), actual.getHeight());
    ASSERT_EQ(expected.getPixelFormat(), actual.getPixelFormat());
    const int count = bytesPerRow < 0 ? expected.getRowLen() : bytesPerRow;
    for (int y = 0; y < expected.getHeight(); ++y)
        ASSERT_EQ(rowBytes(expected, y, count), rowBytes(actual, y, count)) << "row " << y;
}

inline void expectSameAlpha(const Bitmap& expected, const Bitmap& actual)
{
    ASSERT_EQ(expected.getHasAlphaChannel(), actual.getHasAlphaChannel());
    if (!expected.getHasAlphaChannel())
        return;
    expectSameRows(*expected.getAlphaChannelIfAny(), *actual.getAlphaChannelIfAny(), expected.getWidth());
}

inline void expectSameSettings(const Layer& expected, const Layer& actual)
{
    EXPECT_EQ(expected.width, actual.width);
    EXPECT_EQ(expected.height, actual.height);
    EXPECT_EQ(expected.visible, actual.visible);
    EXPECT_EQ(expected.visibleBox, actual.visibleBox);
    EXPECT_EQ(expected.transparency, actual.transparency);
    EXPECT_EQ(expected.originX, actual.originX);
    EXPECT_EQ(expected.originY, actual.originY);
    EXPECT_EQ(expected.cropped, actual.cropped);
    EXPECT_EQ(expected.locked, actual.locked);
    EXPECT_EQ(expected.selectable, actual.selectable);
    EXPECT_EQ(expected.magnify, actual.magnify);
    EXPECT_EQ(expected.operation, actual.operation);
    EXPECT_EQ(expected.resampleFilter, actual.resampleFilter);
    EXPECT_EQ(expected.useResampleFilter, actual.useResampleFilter);
    EXPECT_EQ(expected.name, actual.name);
    EXPECT_EQ(expected.mask, actual.mask);
    EXPECT_EQ(expected.drawOuter, actual.drawOuter);
    ASSERT_EQ(expected.userDataLength, actual.userDataLength);
    if (expected.userDataLength > 0) {
        EXPECT_EQ(0, std::memcmp(expected.userData.get(), actual.userData.get(), std::size_t(expected.userDataLength)));
    }
}

inline std::vector<std::uint8_t> saveToBytes(std::span<const Layer* const> layers, std::int32_t codec,
                                             std::int32_t version = layersFileVersion)
{
    MemorySink sink;
    writeLayers(sink, layers, codec, version);
    return sink.takeBytes();
}

inline std::vector<std::uint8_t> saveToBytes(const LayerStack& stack, std::int32_t codec,
                                             std::int32_t version = layersFileVersion)
{
    std::vector<const Layer*> layers;
    for (const auto& layer : stack)
        layers.push_back(layer.get());
    return saveToBytes(layers, codec, version);
}

inline std::int32_t int32At(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::int32_t(std::uint32_t(bytes.at(at)) | (std::uint32_t(bytes.at(at + 1)) << 8) |
                        (std::uint32_t(bytes.at(at + 2)) << 16) | (std::uint32_t(bytes.at(at + 3)) << 24));
}

inline void putInt32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + std::size_t(i)) = std::uint8_t(std::uint32_t(value) >> (8 * i));
}

inline std::uint64_t uint64At(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t(bytes.at(at + std::size_t(i))) << (8 * i);
    return value;
}

inline void putUint64(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.at(at + std::size_t(i)) = std::uint8_t(value >> (8 * i));
}

// One PNG chunk: big-endian length, type, data and the checksum over type and data.
inline void appendPngChunk(std::vector<std::uint8_t>& png, const char* type,
                           const std::vector<std::uint8_t>& data)
{
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png.push_back(std::uint8_t(v >> (24 - 8 * i)));
    };
    put32(std::uint32_t(data.size()));
    const std::size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(std::uint32_t(crc32(0, png.data() + typeAt, uInt(4 + data.size()))));
}

// A PNG datastream put together chunk by chunk for shapes no encoder would make: IHDR with the
// size, bit depth and colour type; a two-entry palette (and a transparency chunk when asked) for
// colour type 3; one IDAT of `imageData` zero bytes (a check that only counts them never
// inflates them); IEND.
inline std::vector<std::uint8_t> handMadePng(std::uint32_t width, std::uint32_t height, int bitDepth,
                                             int colorType, bool transparency, std::size_t imageData)
{
    std::vector<std::uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<std::uint8_t> ihdr;
    for (const std::uint32_t v : {width, height})
        for (int i = 0; i < 4; ++i)
            ihdr.push_back(std::uint8_t(v >> (24 - 8 * i)));
    ihdr.insert(ihdr.end(), {std::uint8_t(bitDepth), std::uint8_t(colorType), 0, 0, 0});
    appendPngChunk(png, "IHDR", ihdr);
    if (colorType == 3)
        appendPngChunk(png, "PLTE", {0, 0, 0, 255, 255, 255});
    if (transparency)
        appendPngChunk(png, "tRNS", {128});
    appendPngChunk(png, "IDAT", std::vector<std::uint8_t>(imageData, 0));
    appendPngChunk(png, "IEND", {});
    return png;
}

} // namespace quill::lyrtest
