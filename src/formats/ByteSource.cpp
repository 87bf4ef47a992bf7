/*
 * Implements the byte sources used for decoding, and the little-endian field readers built on
 * them. SpanSource advances an offset over a span and checks each request against the exact bytes
 * left before copying. A short input therefore throws FormatError with absolute positions and
 * leaves the offset unchanged.
 */
#include "formats/ByteSource.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace quill {

void ByteSource::skip(std::uint64_t size)
{
    std::array<std::uint8_t, 4096> scratch;
    while (size > 0) {
        // Skipping 10000 bytes reads 4096, 4096 and then 1808; running short throws from read,
        // just as a plain read would.
        const auto part = std::size_t(std::min<std::uint64_t>(size, scratch.size()));
        read(scratch.data(), part);
        size -= part;
    }
}

SpanSource::SpanSource(std::span<const std::uint8_t> bytes, std::int64_t origin, std::string noun)
    : bytes_(bytes), origin_(origin), noun_(std::move(noun))
{
}

void SpanSource::throwShort(std::uint64_t wanted) const
{
    // With origin 100, 10 bytes, offset 8 and a request for 4, the message is: the data ends at
    // byte 110 where 4 more bytes are needed at byte 108.
    throw FormatError("the " + noun_ + " ends at byte " + std::to_string(end()) + " where " +
                      std::to_string(wanted) + " more bytes are needed at byte " + std::to_string(position()));
}

void SpanSource::read(void* data, std::size_t size)
{
    if (size > remainingBound())
        throwShort(size);
    // memcpy needs valid pointers even for zero bytes, and an empty span's data may be null.
    if (size > 0)
        std::memcpy(data, bytes_.data() + offset_, size);
    offset_ += size;
}

void SpanSource::skip(std::uint64_t size)
{
    if (size > remainingBound())
        throwShort(size);
    offset_ += std::size_t(size);
}

std::uint8_t readU8(ByteSource& source)
{
    std::uint8_t value = 0;
    source.read(&value, 1);
    return value;
}

std::int32_t readI32(ByteSource& source)
{
    std::array<std::uint8_t, 4> b{};
    source.read(b.data(), b.size());
    // Converting the assembled unsigned value gives two's complement, so FE FF FF FF reads as -2.
    return std::int32_t(std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
                        (std::uint32_t(b[3]) << 24));
}

std::uint64_t readU64(ByteSource& source)
{
    std::array<std::uint8_t, 8> b{};
    source.read(b.data(), b.size());
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
        value |= std::uint64_t(b[i]) << (8 * i);
    return value;
}

double readF64(ByteSource& source)
{
    return std::bit_cast<double>(readU64(source));
}

bool readBool(ByteSource& source, const char* field)
{
    const std::uint8_t value = readU8(source);
    if (value > 1)
        throw FormatError(std::string("the yes/no field ") + field + " holds " + std::to_string(value) +
                          " (0 or 1 expected)");
    return value == 1;
}

} // namespace quill
