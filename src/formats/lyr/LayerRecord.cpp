/*
 * Reads and writes the per-layer property record of a layers file for a given file version.
 * writeLayerSettings and readLayerSettings walk the same field order, and each adds the fields of
 * versions 3, 4 and 6 only when the version reaches them. layerRecordSize gives the byte count of
 * that layout plus the image position. The reader checks values as it goes through small helpers
 * that throw FormatError naming the field.
 */
#include "formats/lyr/LayerRecord.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace quill {

namespace {

// Treats Resampling as numbered 0 through ProjectWB, so readEnum accepts exactly those values.
constexpr int resamplingCount = int(Resampling::ProjectWB) + 1;

// Reads one byte and accepts it only below count: MagnifyStyle with a count of 2 takes 0 or 1, and
// a byte of 2 throws.
template <typename Enum>
Enum readEnum(ByteSource& source, int count, const char* field)
{
    const std::uint8_t value = readU8(source);
    if (value >= count)
        throw FormatError(std::string("the field ") + field + " holds " + std::to_string(value) + " (0 to " +
                          std::to_string(count - 1) + " expected)");
    return Enum(value);
}

// Both bounds are inclusive; transparency with 0 and 255 accepts 255 but not 256.
std::int32_t readInRange(ByteSource& source, std::int32_t low, std::int32_t high, const char* field)
{
    const std::int32_t value = readI32(source);
    if (value < low || value > high)
        throw FormatError(std::string("the field ") + field + " holds " + std::to_string(value) + " (" +
                          std::to_string(low) + " to " + std::to_string(high) + " expected)");
    return value;
}

// A length that must fit in what is left of the data.
std::int32_t readLength(ByteSource& source, const char* field)
{
    // The length is checked against remainingBound before anything is allocated, so a damaged
    // length cannot make the reader size a string or block beyond what the data could still
    // supply.
    const std::int32_t length = readI32(source);
    if (length < 0)
        throw FormatError(std::string("the ") + field + " length " + std::to_string(length) + " is negative");
    if (std::uint64_t(length) > source.remainingBound())
        throw FormatError(std::string("the ") + field + " length " + std::to_string(length) +
                          " runs past the end of the data (" + std::to_string(source.remainingBound()) +
                          " bytes left)");
    return length;
}

void writeName(ByteSink& sink, const std::string& name)
{
    // The length is stored as an int32, so a longer name cannot be represented.
    if (name.size() > std::size_t(INT32_MAX))
        throw std::length_error("A layer name of " + std::to_string(name.size()) + " bytes is too long to store");
    writeI32(sink, std::int32_t(name.size()));
    sink.write(name.data(), name.size());
}

} // namespace

std::int64_t layerRecordSize(std::int32_t version, std::int64_t nameLength, std::int64_t userDataLength)
{
    // Versions 1 and 2 take 43 bytes: 2 bools, 3 int32, 3 bools, a double, the style and operation
    // bytes, 2 int32 and the 8-byte image position (2+12+3+8+1+1+8+8). Version 6 with a 5-byte
    // name and no user data gives 43 + 12 + 5 + 1 + 1 = 62.
    std::int64_t size = 43;
    if (version >= 3)
        size += 12 + nameLength + userDataLength; // source, filter, use flag, n, m, mask
    if (version >= 4)
        size += 1;
    if (version >= 6)
        size += 1;
    return size;
}

void writeLayerSettings(ByteSink& sink, const LayerSettings& layer, std::int32_t version)
{
    // The order here must match readLayerSettings and layerRecordSize field for field; any change
    // shifts every later field for a reader.
    writeBool(sink, layer.visible);
    writeBool(sink, layer.visibleBox);
    writeI32(sink, layer.transparency);
    writeI32(sink, layer.originX);
    writeI32(sink, layer.originY);
    writeBool(sink, layer.cropped);
    writeBool(sink, layer.locked);
    writeBool(sink, layer.magnify.enabled);
    writeF64(sink, layer.magnify.factor);
    writeU8(sink, std::uint8_t(layer.magnify.style));
    if (version >= 3)
        writeU8(sink, std::uint8_t(layer.magnify.source));
    writeU8(sink, std::uint8_t(layer.operation));
    writeI32(sink, layer.width);
    writeI32(sink, layer.height);
    if (version >= 3) {
        writeU8(sink, std::uint8_t(layer.resampleFilter));
        writeBool(sink, layer.useResampleFilter);
        writeName(sink, layer.name);
        // Only a block the layer owns is stored; a copy that merely refers to one stores none.
        const std::int32_t userDataLength = layer.userData ? layer.userDataLength : 0;
        writeI32(sink, userDataLength);
        if (userDataLength > 0)
            sink.write(layer.userData.get(), std::size_t(userDataLength));
        writeBool(sink, layer.mask);
    }
    if (version >= 4)
        writeBool(sink, layer.selectable);
    if (version >= 6)
        writeBool(sink, layer.drawOuter);
}

void readLayerSettings(ByteSource& source, std::int32_t version, Layer& layer)
{
    layer.visible = readBool(source, "visible");
    layer.visibleBox = readBool(source, "visibleBox");
    // Transparency is the only int32 here with a fixed range, 0 to 255.
    layer.transparency = readInRange(source, 0, 255, "transparency");
    layer.originX = readI32(source);
    layer.originY = readI32(source);
    layer.cropped = readBool(source, "cropped");
    layer.locked = readBool(source, "locked");
    layer.magnify.enabled = readBool(source, "magnify.enabled");
    // NaN and infinities are refused; any finite factor is kept, zero and negative ones included.
    const double factor = readF64(source);
    if (!std::isfinite(factor))
        throw FormatError("the field magnify.factor holds a value that is not a finite number");
    layer.magnify.factor = factor;
    layer.magnify.style = readEnum<MagnifyStyle>(source, 2, "magnify.style");
    if (version >= 3)
        layer.magnify.source = readEnum<MagnifySource>(source, 2, "magnify.source");
    // Any value is kept: an operation this version does not know leaves the picture below as it
    // is when drawn, and is saved back as it came.
    layer.operation = BlendOp(readU8(source));
    // The range refuses only negative sizes.
    layer.width = readInRange(source, 0, INT32_MAX, "width");
    layer.height = readInRange(source, 0, INT32_MAX, "height");
    if (version >= 3) {
        layer.resampleFilter = readEnum<Resampling>(source, resamplingCount, "resampleFilter");
        layer.useResampleFilter = readBool(source, "useResampleFilter");
        // readLength has already bounded the name by the data left, so the string is sized before
        // its bytes are read.
        std::string name(std::size_t(readLength(source, "name")), '\0');
        source.read(name.data(), name.size());
        layer.name = std::move(name);
        const std::int32_t userDataLength = readLength(source, "user data");
        layer.allocateUserData(userDataLength);
        if (userDataLength > 0)
            source.read(layer.userData.get(), std::size_t(userDataLength));
        layer.mask = readBool(source, "mask");
    }
    // Older versions leave these fields untouched, so they keep whatever the layer already held.
    if (version >= 4)
        layer.selectable = readBool(source, "selectable");
    if (version >= 6)
        layer.drawOuter = readBool(source, "drawOuter");
}

} // namespace quill
