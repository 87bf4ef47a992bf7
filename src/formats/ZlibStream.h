#pragma once

#include "formats/ByteSink.h"
#include "formats/ByteSource.h"

#include <cstdint>
#include <memory>
#include <span>

namespace quill {

// Compresses everything written to it into one zlib stream (RFC 1950, zlib's default level) and
// passes the compressed bytes on to `out` as they come.
class DeflateSink final : public ByteSink {
public:
    explicit DeflateSink(ByteSink& out);
    ~DeflateSink() override;
    DeflateSink(const DeflateSink&) = delete;
    DeflateSink& operator=(const DeflateSink&) = delete;

    void write(const void* data, std::size_t size) override;
    // Ends the stream; nothing may be written afterwards.
    void finish();
    std::uint64_t compressedSize() const { return compressedSize_; }

private:
    struct State;
    void pump(int flush);

    ByteSink& out_;
    std::unique_ptr<State> state_;
    std::uint64_t compressedSize_ = 0;
};

// Reads the inflated content of one zlib stream of `length` compressed bytes that `compressed`
// delivers (from memory or straight from a file, 64 KiB at a time). It inflates only as much as
// is asked for, so a stream that would expand without end costs nothing until it is read;
// finish() then insists that the stream ends exactly there, intact (checksum included), with no
// bytes after it.
class InflateSource final : public ByteSource {
public:
  InflateSource(ByteSource& compressed, std::uint64_t length);
  ~InflateSource() override;
  InflateSource(const InflateSource&) = delete;
  InflateSource& operator=(const InflateSource&) = delete;

  // Starts over on another stream, keeping zlib's working memory (cheap for many small streams).
  void restart(ByteSource& compressed, std::uint64_t length);

  void read(void* data, std::size_t size) override;
  std::uint64_t remainingBound() const override;
  void finish();
  std::uint64_t inflatedSize() const { return produced_; }

private:
    struct State;
    // Inflates into [data, data + size); returns the bytes produced (fewer at the stream's end).
    std::size_t inflateInto(std::uint8_t* data, std::size_t size);
    void refill();

    std::unique_ptr<State> state_;
    std::uint64_t produced_ = 0;
    bool ended_ = false;
};

} // namespace quill
