#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class QIODevice;

namespace quill {

// Where encoded bytes go. write either takes all bytes or throws.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const void* data, std::size_t size) = 0;
    // A hint that about `size` more bytes follow: a sink in memory makes room for them at once
    // instead of growing step by step.
    virtual void expect(std::size_t size) { static_cast<void>(size); }
};

// A sink that can go back and patch bytes written earlier (a layers file fills in each block's
// position once the block exists). Positions are absolute in the underlying stream.
class SeekableSink : public ByteSink {
public:
    virtual std::int64_t position() const = 0;
    virtual void seek(std::int64_t position) = 0;
};

// Bytes collected in memory; writing past the end grows the buffer.
class MemorySink final : public SeekableSink {
public:
    void write(const void* data, std::size_t size) override;
    void expect(std::size_t size) override;
    std::int64_t position() const override { return std::int64_t(position_); }
    void seek(std::int64_t position) override;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> takeBytes() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Writes into a fixed block of memory; running out of room throws.
class FixedSink final : public ByteSink {
public:
    FixedSink(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    void write(const void* data, std::size_t size) override;
    std::size_t written() const { return position_; }

private:
    std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Writes to an open Qt device (a file, a QSaveFile, a QBuffer); failures throw with the device's
// error text.
class DeviceSink final : public SeekableSink {
public:
    explicit DeviceSink(QIODevice& device) : device_(device) {}
    void write(const void* data, std::size_t size) override;
    std::int64_t position() const override;
    void seek(std::int64_t position) override;

private:
    QIODevice& device_;
};

// Little-endian field writers.
void writeU8(ByteSink& sink, std::uint8_t value);
void writeBool(ByteSink& sink, bool value);
void writeI32(ByteSink& sink, std::int32_t value);
void writeU64(ByteSink& sink, std::uint64_t value);
void writeF64(ByteSink& sink, double value);

} // namespace quill
