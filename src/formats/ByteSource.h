#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace quill {

// Malformed input: a count, length, offset or value that the data cannot hold. The message says
// what is wrong in the reader's words; callers add where (file name, layer).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where encoded bytes come from. read delivers exactly the requested bytes or throws FormatError.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual void read(void* data, std::size_t size) = 0;
    virtual void skip(std::uint64_t size);
    // No more than this many bytes can still come: exact for memory, an upper bound for an
    // inflated stream. Readers check every claimed size against it before allocating.
    virtual std::uint64_t remainingBound() const = 0;
};

// Reads a block of memory. Positions are reported from `origin` (the stream position of the
// first byte), so messages name the same offsets as the file does.
class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> bytes, std::int64_t origin = 0,
                        std::string noun = "data");
    void read(void* data, std::size_t size) override;
    void skip(std::uint64_t size) override;
    std::uint64_t remainingBound() const override { return bytes_.size() - offset_; }

    // Absolute position of the next byte, and the end of the data.
    std::int64_t position() const { return origin_ + std::int64_t(offset_); }
    std::int64_t end() const { return origin_ + std::int64_t(bytes_.size()); }
    std::span<const std::uint8_t> rest() const { return bytes_.subspan(offset_); }

private:
    [[noreturn]] void throwShort(std::uint64_t wanted) const;

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
    std::int64_t origin_;
    std::string noun_;
};

// Little-endian field readers.
std::uint8_t readU8(ByteSource& source);
std::int32_t readI32(ByteSource& source);
std::uint64_t readU64(ByteSource& source);
double readF64(ByteSource& source);
// A byte that must be 0 or 1; anything else is damage, reported with the field's name.
bool readBool(ByteSource& source, const char* field);

} // namespace quill
