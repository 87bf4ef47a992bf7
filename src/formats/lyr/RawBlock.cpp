/*
 * Encodes and decodes a raw picture block. A block holds a tag, a raw version, a palette of BGR
 * triples, and the picture's shape and settings. Then come the pixel rows at the stored alignment,
 * a has-alpha flag and, when that flag is set, alpha rows at 32-bit alignment followed by their
 * full flag. readRawHeader validates every header field against the picture limits and against the
 * bytes left in the source, all before anything is allocated. readRawBody then allocates the
 * bitmap and fills it. readRawShape stops after the header so a caller can learn the decoded size
 * first. calcRAWSize and writeRawBlock must agree byte for byte.
 */
#include "formats/lyr/RawBlock.h"

#include "pixels/PictureLimits.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quill {

namespace {

// Indexed by the stored format byte. readRawHeader refuses any byte of 10 or more, so shapeText
// never indexes past the end.
constexpr std::array<const char*, 10> formatNames = {"None",  "Gray1",   "Palette8", "Gray8", "Gray16",
                                                     "Rgb24", "Float32", "Cmyk",     "Rgb48", "CieLab"};
constexpr int maxPaletteLength = 256;
constexpr int maxBitAlignment = 1024;

// Row length by the buffer's rule, in 64 bits so that no stored value can overflow it.
std::int64_t rowLengthOf(std::int64_t width, PixelFormat format, std::int64_t alignment)
{
    // Rounds the row's bits up to whole units of `alignment` bits. For 70 bits at alignment 32
    // that is 3 words, or 12 bytes; at alignment 8 it is 9 bytes.
    const std::int64_t bits = width * bitsPerPixel(format);
    return alignment == 32 ? ((bits + 31) >> 5) * 4 : ((bits + alignment - 1) / alignment) * (alignment / 8);
}

std::int64_t alphaRowLengthOf(std::int64_t width)
{
    // Alpha rows are always Gray8 at 32-bit alignment, whatever the picture's own alignment;
    // reader and writer both use this.
    return rowLengthOf(width, PixelFormat::Gray8, 32);
}

// The decoded block header. rowLength and alphaRowLength are filled in by checkShape, not read
// from the block.
struct RawHeader {
    std::vector<Rgb> palette;
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelFormat format = PixelFormat::None;
    bool full = false;
    std::int32_t quantizeColorCount = 256;
    double blackValue = 0.0;
    double whiteValue = 0.0;
    std::array<std::int32_t, 4> channelOffset{};
    bool channelOffsetActive = false;
    std::int32_t contrast = 0;
    std::int32_t bitAlignment = 32;
    std::int64_t rowLength = 0;      // bytes per stored row
    std::int64_t alphaRowLength = 0; // bytes per stored alpha row
};

std::string shapeText(const RawHeader& h)
{
    return std::to_string(h.width) + " x " + std::to_string(h.height) + " " + formatNames[std::size_t(h.format)];
}

enum class Rows : std::uint8_t { Pixels, Alpha };

// Rows claimed by the block must fit in what is left, with the flag byte that follows them.
void checkRoom(const ByteSource& source, std::int64_t rowBytes, const RawHeader& h, Rows rows)
{
    // A remainingBound of exactly rowBytes fails, because the flag byte after the rows would not
    // fit. For 100 row bytes, at least 101 must remain.
    if (std::uint64_t(rowBytes) + 1 <= source.remainingBound())
        return;
    const std::string what =
        rows == Rows::Pixels ? shapeText(h) + " pixels" : "an alpha plane of " + shapeText(h);
    throw FormatError("the raw block claims " + what + " (" + std::to_string(rowBytes) +
                      " bytes) but can hold at most " + std::to_string(source.remainingBound()) +
                      " more bytes");
}

void checkShape(RawHeader& h, const ByteSource& source)
{
    // Sides and alignment are checked before rowLengthOf runs. An alignment of 8 or more keeps its
    // divisors nonzero, and a multiple of 8 keeps alignment / 8 a whole byte count.
    if (h.width < 0 || h.height < 0 || h.width > maxPictureSide || h.height > maxPictureSide)
        throw FormatError("the raw block's picture size " + std::to_string(h.width) + " x " +
                          std::to_string(h.height) + " is outside 0 to " + std::to_string(maxPictureSide) +
                          " pixels a side");
    if (h.bitAlignment < 8 || h.bitAlignment > maxBitAlignment || h.bitAlignment % 8 != 0)
        throw FormatError("the raw block's row alignment of " + std::to_string(h.bitAlignment) +
                          " bits is not a multiple of 8 from 8 to " + std::to_string(maxBitAlignment));
    if (h.quantizeColorCount < 2 || h.quantizeColorCount > 256)
        throw FormatError("the raw block's colour count " + std::to_string(h.quantizeColorCount) +
                          " is outside 2 to 256");
    h.rowLength = rowLengthOf(h.width, h.format, h.bitAlignment);
    h.alphaRowLength = alphaRowLengthOf(h.width);
    // Checked against the picture limit and the remaining room before any allocation. A short
    // block therefore cannot make the reader allocate a picture it has no bytes for.
    const std::int64_t rows = h.rowLength * h.height;
    if (rows > maxPictureBytes)
        throw FormatError("the raw block's " + shapeText(h) + " picture needs " + std::to_string(rows) +
                          " bytes, more than the limit of " + std::to_string(maxPictureBytes));
    checkRoom(source, rows, h, Rows::Pixels);
}

// Reads everything before the rows. Empty for a foreign tag or a negative raw version.
std::optional<RawHeader> readRawHeader(ByteSource& source)
{
    // A foreign tag or a negative version yields an empty result rather than an exception. Callers
    // can then tell "not a raw block" apart from a malformed one.
    std::array<char, rawBlockTagSize> tag{};
    source.read(tag.data(), tag.size());
    if (std::memcmp(tag.data(), rawBlockTag, tag.size()) != 0)
        return std::nullopt;
    if (readI32(source) < 0)
        return std::nullopt;
    const std::int32_t paletteLength = readI32(source);
    if (paletteLength < 0 || paletteLength > maxPaletteLength)
        throw FormatError("the raw block's palette length " + std::to_string(paletteLength) + " is outside 0 to " +
                          std::to_string(maxPaletteLength));
    RawHeader h;
    // The palette length was bounded to 0–256 above, so this resize stays small whatever the file
    // claims.
    h.palette.resize(std::size_t(paletteLength));
    for (Rgb& entry : h.palette) {
        std::array<std::uint8_t, 3> bgr{};
        source.read(bgr.data(), bgr.size());
        entry = {bgr[0], bgr[1], bgr[2]};
    }
    h.width = readI32(source);
    h.height = readI32(source);
    const std::uint8_t format = readU8(source);
    // Compared against the name table so that every accepted byte has a name and a valid
    // PixelFormat.
    if (format >= formatNames.size())
        throw FormatError("the raw block's pixel format " + std::to_string(format) + " is unknown");
    h.format = PixelFormat(format);
    h.full = readBool(source, "full");
    h.quantizeColorCount = readI32(source);
    h.blackValue = readF64(source);
    h.whiteValue = readF64(source);
    for (std::int32_t& offset : h.channelOffset)
        offset = readI32(source);
    h.channelOffsetActive = readBool(source, "channelOffsetActive");
    h.contrast = readI32(source);
    h.bitAlignment = readI32(source);
    // Runs last because it needs every shape field, and it sets the row lengths that readRawBody
    // relies on.
    checkShape(h, source);
    return h;
}

// Whether the buffer's rows lie one after the other in memory, as the block stores them.
bool rowsInOneRun(Bitmap& bitmap, std::int64_t height, std::int64_t rowLength)
{
    // The buffer must hold exactly the block's row length and height in memory. Then the last row
    // must start (height − 1) × rowLength bytes after the first: for height 4 and rowLength 12, 36
    // bytes. readRows has already returned for height 0.
    if (bitmap.getLocation() != Location::Memory || bitmap.getRowLen() != rowLength ||
        bitmap.getHeight() != height)
        return false;
    const int last = int(height) - 1;
    const std::uint8_t* first = bitmap.getScanLine(0);
    return bitmap.getScanLine(last) - first == std::ptrdiff_t(last) * rowLength;
}

void readRows(ByteSource& source, Bitmap& bitmap, std::int64_t height, std::int64_t rowLength)
{
    if (height == 0 || rowLength == 0 || bitmap.isEmpty())
        return;
    // Read in one go, the decompressor fills the rows without stopping at the end of each.
    if (rowsInOneRun(bitmap, height, rowLength)) {
        source.read(bitmap.getScanLine(0), std::size_t(rowLength * height));
        return;
    }
    // A buffer that keeps another alignment gets every pixel byte; only padding differs.
    const std::int64_t kept = std::min<std::int64_t>(rowLength, bitmap.getRowLen());
    for (int y = 0; y < height; ++y) {
        source.read(bitmap.getScanLine(y), std::size_t(kept));
        source.skip(std::uint64_t(rowLength - kept));
    }
}

void readRawBody(ByteSource& source, const RawHeader& h, Bitmap& bitmap,
                 const std::function<void(std::int64_t)>& admitAlpha = {})
{
    bitmap.setBitAlignment(h.bitAlignment);
    bitmap.allocate(h.width, h.height, h.format);
    // Copies no more entries than the allocated bitmap has. A longer stored palette is cut short;
    // a shorter one leaves the remaining entries as allocation set them.
    const int paletteCount = std::min(int(h.palette.size()), bitmap.getPaletteLen());
    for (int i = 0; i < paletteCount; ++i)
        bitmap.setPalette(i, h.palette[std::size_t(i)]);
    bitmap.setFull(h.full);
    bitmap.setQuantizeColorCount(h.quantizeColorCount);
    bitmap.setBlackValue(h.blackValue);
    bitmap.setWhiteValue(h.whiteValue);
    bitmap.setChannelOffset(h.channelOffset);
    bitmap.setChannelOffsetActive(h.channelOffsetActive);
    bitmap.setContrast(h.contrast);
    readRows(source, bitmap, h.height, h.rowLength);
    // A bitmap being reused loses any alpha plane it already had, so it matches the block.
    if (!readBool(source, "has-alpha")) {
        bitmap.removeAlphaChannel(false);
        return;
    }
    // Room, the combined limit and the admitAlpha callback are all checked before getAlphaChannel
    // can allocate the plane. admitAlpha refuses by throwing.
    checkRoom(source, h.alphaRowLength * h.height, h, Rows::Alpha);
    const std::int64_t withAlpha = (h.rowLength + h.alphaRowLength) * h.height;
    if (withAlpha > maxPictureBytes)
        throw FormatError("the raw block's " + shapeText(h) + " picture with its alpha plane needs " +
                          std::to_string(withAlpha) + " bytes, more than the limit of " +
                          std::to_string(maxPictureBytes));
    if (admitAlpha)
        admitAlpha(h.alphaRowLength * h.height);
    Bitmap& alpha = bitmap.getAlphaChannel();
    readRows(source, alpha, h.height, h.alphaRowLength);
    alpha.setFull(readBool(source, "alpha full"));
}

// Checks a whole block in memory without touching any buffer.
void checkWholeBlock(std::span<const std::uint8_t> buffer, const RawHeader& h, std::size_t headerSize)
{
    // checkShape's room check proved that the rows plus one byte fit, so flagAt lies inside the
    // buffer. The flags and the alpha extent are walked here before readRawBody touches the
    // bitmap.
    const std::uint64_t flagAt = headerSize + std::uint64_t(h.rowLength * h.height);
    SpanSource rest(buffer.subspan(std::size_t(flagAt)), std::int64_t(flagAt), "raw block");
    if (readBool(rest, "has-alpha")) {
        rest.skip(std::uint64_t(h.alphaRowLength * h.height));
        readBool(rest, "alpha full");
    }
}

void writeRows(ByteSink& sink, const Bitmap& bitmap, std::int64_t height, std::int64_t rowLength)
{
    if (height == 0 || rowLength == 0 || bitmap.isEmpty())
        return;
    // A stored row longer than the buffer row is filled out with zero bytes.
    const std::int64_t kept = std::min<std::int64_t>(rowLength, bitmap.getRowLen());
    const std::vector<std::uint8_t> padding(std::size_t(rowLength - kept), 0);
    for (int y = 0; y < height; ++y) {
        sink.write(bitmap.getScanLine(y), std::size_t(kept));
        sink.write(padding.data(), padding.size());
    }
}

void writeRawBlock(ByteSink& sink, const Bitmap& bitmap)
{
    sink.write(rawBlockTag, rawBlockTagSize);
    // The raw version is written as 0; readRawHeader accepts any version of 0 or more.
    writeI32(sink, 0);
    const int paletteLength = bitmap.getPaletteLen();
    writeI32(sink, paletteLength);
    for (int i = 0; i < paletteLength; ++i) {
        const Rgb c = bitmap.getPalette(i);
        const std::array<std::uint8_t, 3> bgr{c.b, c.g, c.r};
        sink.write(bgr.data(), bgr.size());
    }
    const int width = bitmap.getWidth();
    const int height = bitmap.getHeight();
    writeI32(sink, width);
    writeI32(sink, height);
    writeU8(sink, std::uint8_t(bitmap.getPixelFormat()));
    writeBool(sink, bitmap.getFull());
    writeI32(sink, bitmap.getQuantizeColorCount());
    writeF64(sink, bitmap.getBlackValue());
    writeF64(sink, bitmap.getWhiteValue());
    for (const std::int32_t offset : bitmap.getChannelOffset())
        writeI32(sink, offset);
    writeBool(sink, bitmap.getChannelOffsetActive());
    writeI32(sink, bitmap.getContrast());
    writeI32(sink, bitmap.getBitAlignment());
    // Rows go out at the bitmap's own alignment, which is stored just above. The reader derives
    // the same row length from the stored alignment.
    writeRows(sink, bitmap, height, rowLengthOf(width, bitmap.getPixelFormat(), bitmap.getBitAlignment()));
    const Bitmap* alpha = bitmap.getAlphaChannelIfAny();
    writeBool(sink, alpha != nullptr);
    if (alpha) {
        writeRows(sink, *alpha, height, alphaRowLengthOf(width));
        writeBool(sink, alpha->getFull());
    }
}

} // namespace

std::int64_t calcRAWSize(const Bitmap& bitmap)
{
    const std::int64_t width = bitmap.getWidth();
    const std::int64_t height = bitmap.getHeight();
    // 76 is the part of the block that does not depend on the palette, the rows or the alpha
    // plane. With alpha, the alpha rows and their full flag are added.
    std::int64_t size = 76 + 3 * std::int64_t(bitmap.getPaletteLen()) +
                        rowLengthOf(width, bitmap.getPixelFormat(), bitmap.getBitAlignment()) * height;
    if (bitmap.getAlphaChannelIfAny())
        size += alphaRowLengthOf(width) * height + 1;
    return size;
}

void saveRAWToBufferOrStream(const Bitmap& bitmap, std::span<std::uint8_t> buffer, ByteSink* stream)
{
    // A buffer, when given, takes precedence and must hold the whole block; otherwise the stream
    // is written to directly.
    if (buffer.data()) {
        const std::int64_t size = calcRAWSize(bitmap);
        if (std::uint64_t(size) > buffer.size())
            throw std::length_error("A raw picture block of " + std::to_string(size) +
                                    " bytes does not fit a buffer of " + std::to_string(buffer.size()));
        FixedSink sink(buffer.data(), buffer.size());
        writeRawBlock(sink, bitmap);
        return;
    }
    if (!stream)
        throw std::invalid_argument("A raw picture block needs a buffer or a stream");
    writeRawBlock(*stream, bitmap);
}

std::optional<RawShape> readRawShape(ByteSource& stream)
{
    const std::optional<RawHeader> h = readRawHeader(stream);
    if (!h)
        return std::nullopt;
    // alphaBytes is reported even though whether the block has an alpha plane shows only after the
    // rows.
    return RawShape{h->width, h->height, h->format, h->rowLength * h->height, h->alphaRowLength * h->height};
}

bool loadRAWFromStream(Bitmap& bitmap, ByteSource& stream,
                       const std::function<void(std::int64_t)>& admitAlpha)
{
    const std::optional<RawHeader> header = readRawHeader(stream);
    if (!header)
        return false;
    readRawBody(stream, *header, bitmap, admitAlpha);
    return true;
}

bool loadRAWFromBufferOrStream(Bitmap& bitmap, std::span<const std::uint8_t> buffer, ByteSource* stream)
{
    if (buffer.data()) {
        SpanSource source(buffer, 0, "raw block");
        const std::optional<RawHeader> header = readRawHeader(source);
        if (!header)
            return false;
        // The header's size is the part of the buffer already consumed: its total size minus what
        // remains.
        checkWholeBlock(buffer, *header, buffer.size() - source.remainingBound());
        readRawBody(source, *header, bitmap);
        return true;
    }
    if (!stream)
        throw std::invalid_argument("A raw picture block needs a buffer or a stream");
    const std::optional<RawHeader> header = readRawHeader(*stream);
    if (!header)
        return false;
    // The stream path has no admitAlpha callback, so the alpha plane is held only to the picture
    // limit.
    readRawBody(*stream, *header, bitmap);
    return true;
}

} // namespace quill
