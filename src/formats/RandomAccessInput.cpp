/*
 * Three ways of reading bytes, all reporting short or failed reads as FormatError. SpanInput
 * copies from memory after a bounds check. DeviceInput reads a Qt device from its position at
 * construction, serving small reads from a read-ahead window under a mutex. InputSource walks a
 * range of any such input in order, through a buffer that grows with each refill.
 */
#include "formats/RandomAccessInput.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <string>

namespace quill {

namespace {

// The buffer starts small and doubles with every refill: a reader that wants a few bytes of a
// block (its length, a PNG chunk header) does not copy 64 KiB for them.
constexpr std::size_t firstBufferSize = 512;
constexpr std::size_t maxBufferSize = 64 * 1024;

} // namespace

void SpanInput::readAt(std::int64_t offset, void* data, std::size_t size)
{
    // The offset is checked against the size before it is subtracted, so the last test cannot
    // wrap: with 100 bytes, offset 90 and size 20 fail because 20 > 10.
    if (offset < 0 || std::uint64_t(offset) > bytes_.size() || size > bytes_.size() - std::size_t(offset))
        throw FormatError("the data ends at byte " + std::to_string(bytes_.size()) + " where " +
                          std::to_string(size) + " bytes are needed at byte " + std::to_string(offset));
    if (size > 0)
        std::memcpy(data, bytes_.data() + offset, size);
}

// A device already at or past its end gives size 0.
DeviceInput::DeviceInput(QIODevice& device)
    : device_(device), start_(device.pos()), size_(std::max<std::int64_t>(device.size() - device.pos(), 0))
{
}

void DeviceInput::readAt(std::int64_t offset, void* data, std::size_t size)
{
    // Same wrap-free order of checks as SpanInput, with the positions in the message made absolute
    // by adding start_.
    if (offset < 0 || offset > size_ || std::int64_t(size) > size_ - offset)
        throw FormatError("the file ends at byte " + std::to_string(start_ + size_) + " where " +
                          std::to_string(size) + " bytes are needed at byte " +
                          std::to_string(start_ + offset));
    if (size == 0)
        return;
    // The lock covers the window and the device's position, which readDevice moves.
    const std::lock_guard lock(mutex_);
    const bool inWindow = offset >= windowOffset_ &&
                          offset + std::int64_t(size) <= windowOffset_ + std::int64_t(window_.size());
    // A large read that misses the window goes straight to the device and keeps the current
    // window.
    if (!inWindow && size >= maxBufferSize) {
        readDevice(offset, data, size);
        return;
    }
    if (!inWindow) {
        // The window starts at the requested offset and is shorter near the end: with size_ 70000
        // and offset 60000 it holds 10000 bytes.
        window_.resize(std::size_t(std::min<std::int64_t>(std::int64_t(maxBufferSize), size_ - offset)));
        windowOffset_ = offset;
        readDevice(offset, window_.data(), window_.size());
    }
    std::memcpy(data, window_.data() + (offset - windowOffset_), size);
}

void DeviceInput::readDevice(std::int64_t offset, void* data, std::size_t size)
{
    // The seek is skipped when a read continues where the last one stopped.
    if (device_.pos() != start_ + offset && !device_.seek(start_ + offset))
        throw FormatError("the file cannot be read at byte " + std::to_string(start_ + offset) + ": " +
                          device_.errorString().toStdString());
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const qint64 got = device_.read(bytes + done, qint64(size - done));
        if (got <= 0) {
            // The window may be partly overwritten, so it is emptied; an empty window never counts
            // as holding a read of one byte or more.
            window_.clear();
            throw FormatError("reading the file failed at byte " +
                              std::to_string(start_ + offset + std::int64_t(done)) +
                              (got < 0 ? ": " + device_.errorString().toStdString() : ": it ended early"));
        }
        done += std::size_t(got);
    }
}

InputSource::InputSource(RandomAccessInput& input, std::int64_t begin, std::int64_t end, std::int64_t origin,
                         std::string noun)
    : input_(input), position_(begin), end_(std::max(begin, end)), origin_(origin), noun_(std::move(noun))
{
}

void InputSource::throwShort(std::uint64_t wanted) const
{
    throw FormatError("the " + noun_ + " ends at byte " + std::to_string(end()) + " where " +
                      std::to_string(wanted) + " more bytes are needed at byte " +
                      std::to_string(position()));
}

void InputSource::read(void* data, std::size_t size)
{
    // Checked before anything is consumed, so a short read leaves the position unchanged.
    if (size > remainingBound())
        throwShort(size);
    auto* out = static_cast<std::uint8_t*>(data);
    // Whatever the buffer still holds comes first.
    const std::size_t buffered = std::min(size, bufferEnd_ - bufferStart_);
    if (buffered > 0) {
        std::memcpy(out, buffer_.data() + bufferStart_, buffered);
        bufferStart_ += buffered;
        position_ += std::int64_t(buffered);
        out += buffered;
        size -= buffered;
    }
    if (size == 0)
        return;
    // Large reads, and reads of all that is left, gain nothing from the buffer.
    if (size >= maxBufferSize || std::int64_t(size) == end_ - position_) {
        input_.readAt(position_, out, size);
        position_ += std::int64_t(size);
        return;
    }
    // Refills grow 512, 1024, 2048 and so on, up to 64 KiB.
    const std::size_t wanted =
        buffer_.empty() ? firstBufferSize : std::min(2 * buffer_.size(), maxBufferSize);
    // At least the request, capped by what the range holds: a 700-byte read into an empty buffer,
    // with enough left, fills 700 bytes.
    const auto fill =
        std::size_t(std::min<std::int64_t>(std::int64_t(std::max(wanted, size)), end_ - position_));
    if (buffer_.size() < fill)
        buffer_.resize(std::max(fill, wanted));
    input_.readAt(position_, buffer_.data(), fill);
    std::memcpy(out, buffer_.data(), size);
    bufferStart_ = size;
    bufferEnd_ = fill;
    position_ += std::int64_t(size);
}

void InputSource::skip(std::uint64_t size)
{
    if (size > remainingBound())
        throwShort(size);
    // Skipping reads nothing; a skip past the buffered bytes drops the buffer.
    const std::size_t buffered = std::min<std::uint64_t>(size, bufferEnd_ - bufferStart_);
    bufferStart_ += buffered;
    position_ += std::int64_t(size);
    if (buffered < size)
        bufferStart_ = bufferEnd_ = 0;
}

} // namespace quill
