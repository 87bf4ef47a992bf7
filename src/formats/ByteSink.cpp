/*
 * Implements the byte sinks that encoded data is written through, and the little-endian field
 * writers that sit on top of them. MemorySink grows a vector and can seek back to patch earlier
 * bytes. FixedSink fills a caller's block and throws when it runs out of room. DeviceSink forwards
 * to a Qt device and turns a failed write, flush or seek into a runtime_error carrying the
 * device's or the system's reason. Each field writer splits its value into bytes, lowest first,
 * and hands them to the sink in one write call.
 */
#include "formats/ByteSink.h"

#include <QFileDevice>
#include <QIODevice>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quill {

void MemorySink::expect(std::size_t size)
{
    // This only ever grows the capacity: reserve never shrinks, and a hint that fits the room
    // already reserved costs nothing.
    if (position_ + size > bytes_.capacity())
        bytes_.reserve(position_ + size);
}

void MemorySink::write(const void* data, std::size_t size)
{
    if (size == 0)
        return;
    // Appending copies once, without first zeroing the new bytes.
    if (position_ == bytes_.size()) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), bytes, bytes + size);
        position_ += size;
        return;
    }
    // A write after a seek overwrites in place. A seek past the end leaves a gap that resize fills
    // with zeros: at size 10 and position 16, a 4-byte write gives size 20 with bytes 10 to 15
    // zero.
    if (position_ + size > bytes_.size())
        bytes_.resize(position_ + size);
    std::memcpy(bytes_.data() + position_, data, size);
    position_ += size;
}

void MemorySink::seek(std::int64_t position)
{
    if (position < 0)
        throw std::out_of_range("Cannot seek to a negative position");
    // Any non-negative position is accepted, even one past the end; the buffer grows only when a
    // later write lands there.
    position_ = std::size_t(position);
}

void FixedSink::write(const void* data, std::size_t size)
{
    // Comparing against size_ - position_ keeps the sum from overflowing, and this check keeps
    // position_ at or below size_, so the subtraction cannot wrap.
    if (size > size_ - position_)
        throw std::length_error("The output buffer of " + std::to_string(size_) + " bytes is too small");
    if (size == 0)
        return;
    std::memcpy(data_ + position_, data, size);
    position_ += size;
}

namespace {

// The device's reason, or the system's when the device has none to give ("Unknown error"): a
// file's buffered bytes fail only when flushed, and the toolkit does not always keep errno's text.
std::string failureReason(const QIODevice& device, int systemError)
{
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    // For a file, only a concrete error code counts as the device knowing the cause; any other
    // device counts as knowing when its error text is non-empty.
    const bool deviceKnows = file ? file->error() != QFileDevice::NoError && file->error() != QFileDevice::UnspecifiedError
                                  : !device.errorString().isEmpty();
    if (systemError != 0 && (!deviceKnows || device.errorString() == QLatin1String("Unknown error")))
        return std::strerror(systemError);
    return device.errorString().toStdString();
}

} // namespace

void DeviceSink::write(const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // errno is cleared before each call so that a value left by earlier work is not reported
        // as this write's cause.
        errno = 0;
        const qint64 written = device_.write(bytes, qint64(size));
        // A partial write loops for the rest of the bytes; writing zero bytes counts as failure,
        // which keeps the loop from spinning forever.
        if (written <= 0)
            throw std::runtime_error("Writing failed: " + failureReason(device_, errno));
        bytes += written;
        size -= std::size_t(written);
    }
}

std::int64_t DeviceSink::position() const
{
    return device_.pos();
}

void DeviceSink::seek(std::int64_t position)
{
    // A file writes out the bytes it holds before it moves; their failure is a failure to write.
    errno = 0;
    if (auto* file = qobject_cast<QFileDevice*>(&device_); file && !file->flush())
        throw std::runtime_error("Writing failed: " + failureReason(device_, errno));
    // errno is cleared again so that the seek's failure is not blamed on the flush.
    errno = 0;
    if (!device_.seek(position))
        throw std::runtime_error("Cannot seek to byte " + std::to_string(position) + ": " +
                                 failureReason(device_, errno));
}

void writeU8(ByteSink& sink, std::uint8_t value)
{
    sink.write(&value, 1);
}

void writeBool(ByteSink& sink, bool value)
{
    writeU8(sink, value ? 1 : 0);
}

void writeI32(ByteSink& sink, std::int32_t value)
{
    // Shifting the unsigned bits yields the two's-complement bytes, so -2 is written as FE FF FF
    // FF.
    const auto v = std::uint32_t(value);
    const std::array<std::uint8_t, 4> bytes{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                            std::uint8_t(v >> 24)};
    sink.write(bytes.data(), bytes.size());
}

void writeU64(ByteSink& sink, std::uint64_t value)
{
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(value >> (8 * i));
    sink.write(bytes.data(), bytes.size());
}

void writeF64(ByteSink& sink, double value)
{
    // The double's IEEE bit pattern is written lowest byte first, like any U64.
    writeU64(sink, std::bit_cast<std::uint64_t>(value));
}

} // namespace quill
