#include "formats/ora/LayerPictures.h"

#include "formats/ByteSource.h"
#include "formats/PngBlock.h"
#include "formats/lyr/LayersFileReader.h"
#include "formats/ora/ZipArchive.h"
#include "pixels/PictureLimits.h"
#include "pixels/SystemMemory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <tuple>

namespace quill {

namespace {

constexpr std::array<std::uint8_t, 8> pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The signature, then IHDR: length, type, 13 bytes of data, checksum.
constexpr std::size_t pngHeaderBytes = 8 + 8 + 13 + 4;
constexpr std::uint32_t maxPngChunkLength = 0x7FFFFFFF;
// Text, colour profiles and other chunks beside the pixels; real layer pictures carry far less.
constexpr std::uint64_t pngMetadataAllowance = std::uint64_t(16) << 20;

std::uint32_t bigEndian32(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

int pngChannels(int colourType)
{
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// The most bytes a PNG datastream of that picture takes when its writer does not compress at
// all: the filtered rows (interlacing adds a filter byte and a partly used byte to each row of
// its passes), deflate's stored blocks, IDAT chunks as small as one per row, and the metadata
// allowance.
std::uint64_t largestPngBytes(std::int64_t width, std::int64_t height, int bitDepth, int colourType)
{
    const auto rowBytes = std::uint64_t((width * pngChannels(colourType) * bitDepth + 7) / 8);
    const std::uint64_t rows = std::uint64_t(height) * (1 + rowBytes);
    return rows + rows / 8 + std::uint64_t(height) * 32 + pngMetadataAllowance;
}

std::string sizeText(std::int64_t width, std::int64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

std::string amountText(std::int64_t bytes)
{
    return bytes < (1 << 20) ? std::to_string(bytes) + " bytes" : std::to_string(bytes >> 20) + " MiB";
}

} // namespace

std::int64_t openRasterDecodeBudget()
{
    const std::int64_t setting = getLayersDecodeBudget();
    if (setting >= 0)
        return setting;
    const std::int64_t available = availablePhysicalMemory();
    return available > 0 ? available : maxPictureBytes;
}

void LayerPictures::expect(const std::string& entryName, bool mask)
{
    ++pictures_[{entryName, mask}].uses;
}

std::unique_ptr<Bitmap> LayerPictures::take(const std::string& entryName, bool mask)
{
    const auto key = std::make_pair(entryName, mask);
    Shared& shared = pictures_[key];
    if (shared.decoded) {
        checkBudget(shared.bytes);
        spent_ += shared.bytes;
    } else {
        const auto index = archive_.find(entryName);
        if (!index)
            throw FormatError("the layer picture \"" + entryName + "\" is missing from the archive");
        shared.decoded = decode(readPng(*index, entryName, mask), mask, shared.bytes);
    }
    if (--shared.uses > 0) {
        auto copy = std::make_unique<Bitmap>();
        copy->assign(*shared.decoded);
        return copy;
    }
    std::unique_ptr<Bitmap> last = std::move(shared.decoded);
    pictures_.erase(key);
    return last;
}

std::optional<LayerPictures::PngHeader> LayerPictures::readHeader(ZipEntryStream& stream, std::vector<std::uint8_t>& png)
{
    if (stream.entry().size < pngHeaderBytes || stream.readMore(png, pngHeaderBytes) < pngHeaderBytes ||
        !std::equal(pngSignature.begin(), pngSignature.end(), png.begin()) || bigEndian32(png.data() + 8) != 13 ||
        std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return PngHeader{bigEndian32(png.data() + 16), bigEndian32(png.data() + 20), png[24], png[25]};
}

std::int64_t LayerPictures::PngHeader::leastBytes(bool mask) const
{
    // 1-bit grey stays so (unless a transparency chunk makes it more); the rest becomes 24-bit,
    // or for a mask grey and palette pictures 8-bit; an alpha channel gets an alpha plane.
    if (colourType == 0 && bitDepth == 1)
        return pictureBytes(width, height, 1, false);
    const bool colour = !mask || colourType == 2 || colourType == 6;
    return pictureBytes(width, height, colour ? 24 : 8, (colourType & 4) != 0);
}

void LayerPictures::checkClaims()
{
    // In the archive's order, which reads the file front to back. Entries that are missing, no
    // PNG or beyond the limits are refused when their layer is read.
    std::vector<std::tuple<std::int64_t, bool, int>> usesByIndex;
    for (const auto& [key, shared] : pictures_)
        if (const auto index = archive_.find(key.first))
            usesByIndex.emplace_back(*index, key.second, shared.uses);
    std::sort(usesByIndex.begin(), usesByIndex.end());
    std::int64_t claimed = 0;
    std::vector<std::uint8_t> png;
    for (const auto& [index, mask, uses] : usesByIndex) {
        ZipEntryStream stream = archive_.open(index);
        png.clear();
        const auto header = readHeader(stream, png);
        if (!header || !withinPictureLimits(header->width, header->height, 8, false))
            continue;
        expectSizes(stream.entry().size, *header, png[28] != 0);
        claimed += header->leastBytes(mask) * uses;
        if (spent_ + claimed > budget_)
            throw std::runtime_error("its pictures' headers claim " + amountText(spent_ + claimed) +
                                     " together, more than the " + amountText(budget_) + " this machine can spare");
    }
}

void LayerPictures::expectSizes(std::uint64_t declared, const PngHeader& header, bool interlaced)
{
    const int bitDepth = std::clamp(header.bitDepth, 1, 16);
    if (declared > largestPngBytes(header.width, header.height, bitDepth, header.colourType))
        return;
    // What the whole-data decoding inflates (8 bits a channel, not interlaced, no palette).
    std::int64_t wholeData = 0;
    if (header.bitDepth == 8 && !interlaced && header.colourType != 3)
        wholeData = (1 + header.width * pngChannels(header.colourType)) * header.height;
    scratch_.expect(std::size_t(declared), std::size_t(wholeData));
}

std::span<const std::uint8_t> LayerPictures::readPng(std::int64_t index, const std::string& name, bool mask)
{
    ZipEntryStream stream = archive_.open(index);
    const std::uint64_t declared = stream.entry().size;
    std::vector<std::uint8_t> head;
    const auto header = readHeader(stream, head);
    if (!header)
        throw FormatError("the layer picture \"" + name + "\" is not a PNG picture");
    const std::int64_t width = header->width, height = header->height;
    const int bitDepth = header->bitDepth, colourType = header->colourType;
    checkPictureLimits(width, height, 8, false, "layer picture \"" + name + "\"");
    checkBudget(header->leastBytes(mask));
    const std::uint64_t largest = largestPngBytes(width, height, std::clamp(bitDepth, 1, 16), colourType);
    if (declared > largest)
        throw FormatError("the layer picture \"" + name + "\" declares " + std::to_string(declared) +
                          " bytes, more than a PNG picture of " + sizeText(width, height) + " pixels takes (" +
                          std::to_string(largest) + ")");

    // Within the declared size, which is no more than a PNG of this picture can take: the memory
    // is of the order of what decoding it needs, and is only touched as the bytes arrive.
    std::uint8_t* const png = scratch_.datastream(std::size_t(declared));
    std::memcpy(png, head.data(), pngHeaderBytes);
    // Chunk by chunk to IEND.
    std::uint64_t at = pngHeaderBytes;
    for (bool end = false; !end;) {
        if (declared - at < 12)
            throw FormatError("the layer picture \"" + name + "\" ends before its PNG datastream does");
        stream.readExactly(png + at, 8);
        const std::uint32_t length = bigEndian32(png + at);
        end = std::memcmp(png + at + 4, "IEND", 4) == 0;
        if (length > maxPngChunkLength || std::uint64_t(length) + 12 > declared - at)
            throw FormatError("the layer picture \"" + name + "\" ends before its PNG datastream does");
        stream.readExactly(png + at + 8, std::size_t(length) + 4);
        at += std::uint64_t(length) + 12;
    }
    if (at < declared)
        throw FormatError("the layer picture \"" + name + "\" holds " + std::to_string(declared - at) +
                          " bytes after the end of its PNG datastream");
    // Reading past the end checks that there is no more and the entry's checksum.
    stream.checkEnd();
    return {png, std::size_t(at)};
}

std::unique_ptr<Bitmap> LayerPictures::decode(std::span<const std::uint8_t> png, bool mask, std::int64_t& bytes)
{
    const PngPixels pixels = mask ? PngPixels::Native : PngPixels::Converted;
    SpanSource source(png);
    const PngBlockInfo info = measurePngBlock(source, pixels);
    checkBudget(info.decodedBytes);
    auto bitmap = std::make_unique<Bitmap>();
    readPngBlock(png, *bitmap, pixels, scratch_);
    bytes = info.decodedBytes;
    spent_ += bytes;
    return bitmap;
}

void LayerPictures::checkBudget(std::int64_t bytes) const
{
    if (spent_ + bytes > budget_)
        throw std::runtime_error("its pictures would need " + amountText(spent_ + bytes) + ", more than the " +
                                 amountText(budget_) + " this machine can spare");
}

} // namespace quill
