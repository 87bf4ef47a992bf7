#pragma once

#include "formats/ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class QIODevice;

namespace quill {

// The bytes of a file read at any offset, so that a reader can take one part at a time straight
// from a file on disk instead of holding the whole file in memory. Offsets count from the
// input's first byte. Several threads may read at once (the layers of a file are decoded side by
// side), so implementations serialise whatever state their reads share.
class RandomAccessInput {
  public:
    virtual ~RandomAccessInput() = default;
    virtual std::int64_t size() const = 0;
    // Reads exactly `size` bytes at `offset`, which lie within size(); throws FormatError when the
    // data cannot be read (a file that shrank, a read error).
    virtual void readAt(std::int64_t offset, void* data, std::size_t size) = 0;
};

// Bytes held in memory.
class SpanInput final : public RandomAccessInput {
  public:
    explicit SpanInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::int64_t size() const override { return std::int64_t(bytes_.size()); }
    void readAt(std::int64_t offset, void* data, std::size_t size) override;

  private:
    std::span<const std::uint8_t> bytes_;
};

// A random-access Qt device (a file) from its position at construction to its end. Small reads
// are served from a 64 KiB window read ahead, so that walking many small blocks in order costs
// one device read per window rather than a seek and a read for each of them. The device's position
// and the window are shared, so one read runs at a time.
class DeviceInput final : public RandomAccessInput {
  public:
    explicit DeviceInput(QIODevice& device);
    std::int64_t size() const override { return size_; }
    void readAt(std::int64_t offset, void* data, std::size_t size) override;

  private:
    void readDevice(std::int64_t offset, void* data, std::size_t size);

    QIODevice& device_;
    std::mutex mutex_;
    std::int64_t start_ = 0;
    std::int64_t size_ = 0;
    std::vector<std::uint8_t> window_;
    std::int64_t windowOffset_ = 0;
};

// Reads [begin, end) of an input in order, through a buffer of at most 64 KiB (reads as large as
// the buffer go straight to the input). Positions are reported from `origin`, the stream position
// of the input's offset 0, so messages name the offsets the file itself names.
class InputSource final : public ByteSource {
  public:
    InputSource(RandomAccessInput& input, std::int64_t begin, std::int64_t end, std::int64_t origin = 0,
                std::string noun = "file");
    void read(void* data, std::size_t size) override;
    void skip(std::uint64_t size) override;
    // Exact: the bytes left before `end`.
    std::uint64_t remainingBound() const override { return std::uint64_t(end_ - position_); }
    // Absolute position of the next byte, and of the end of the range.
    std::int64_t position() const { return origin_ + position_; }
    std::int64_t end() const { return origin_ + end_; }

  private:
    [[noreturn]] void throwShort(std::uint64_t wanted) const;

    RandomAccessInput& input_;
    std::int64_t position_; // offset in the input of the next byte handed out
    std::int64_t end_;
    std::int64_t origin_;
    std::string noun_;
    std::vector<std::uint8_t> buffer_;
    std::size_t bufferStart_ = 0; // unread bytes of buffer_ are [bufferStart_, bufferEnd_)
    std::size_t bufferEnd_ = 0;
};

} // namespace quill
