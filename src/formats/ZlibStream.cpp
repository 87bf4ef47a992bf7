/*
 * Wraps zlib in both directions behind the program's byte sink and source interfaces. DeflateSink
 * runs each write through deflate and passes every filled 64 KiB output chunk on to its sink as it
 * comes; finish() drains the compressor and closes the stream. InflateSource pulls compressed
 * bytes from its source 64 KiB at a time whenever inflate has used up its input. It inflates only
 * into the caller's buffer and counts what came out and whether the stream has ended.
 */
#include "formats/ZlibStream.h"

#include "pixels/PictureLimits.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <stdexcept>
#include <string>

namespace quill {

namespace {

constexpr std::size_t chunkSize = 64 * 1024;

// Prefers the message zlib left in stream.msg; when zlib set none, the numeric code is named
// instead.
std::string zlibMessage(const z_stream& stream, int code)
{
    if (stream.msg)
        return stream.msg;
    return "zlib error " + std::to_string(code);
}

} // namespace

// --- Deflate ---------------------------------------------------------------------------------

struct DeflateSink::State {
    z_stream stream{};
    std::array<std::uint8_t, chunkSize> buffer{};
    bool finished = false;
};

// An allocation failure in deflateInit surfaces as std::bad_alloc like any other, every other
// failure with zlib's message.
DeflateSink::DeflateSink(ByteSink& out) : out_(out), state_(std::make_unique<State>())
{
    const int code = deflateInit(&state_->stream, Z_DEFAULT_COMPRESSION);
    if (code == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (code != Z_OK)
        throw std::runtime_error("Cannot start the zlib compressor: " + zlibMessage(state_->stream, code));
}

DeflateSink::~DeflateSink()
{
    deflateEnd(&state_->stream);
}

// Runs deflate until no more room is needed. With Z_NO_FLUSH that is when a call leaves output
// space unused, which means all pending input was consumed. With Z_FINISH only Z_STREAM_END
// counts, since zlib may need several calls to emit the rest.
void DeflateSink::pump(int flush)
{
    z_stream& stream = state_->stream;
    for (;;) {
        stream.next_out = state_->buffer.data();
        stream.avail_out = uInt(state_->buffer.size());
        const int code = deflate(&stream, flush);
        if (code == Z_STREAM_ERROR)
            throw std::runtime_error("The zlib compressor failed: " + zlibMessage(stream, code));
        // Whatever this call produced, possibly nothing, goes straight to the sink and into
        // compressedSize_.
        const std::size_t produced = state_->buffer.size() - stream.avail_out;
        out_.write(state_->buffer.data(), produced);
        compressedSize_ += produced;
        if (flush == Z_FINISH ? code == Z_STREAM_END : stream.avail_out != 0)
            return;
    }
}

void DeflateSink::write(const void* data, std::size_t size)
{
    if (state_->finished)
        throw std::logic_error("Writing to a finished zlib stream");
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // avail_in is an unsigned int, so larger inputs are fed in parts; 5 GiB with a 32-bit uInt
        // goes in as three parts of at most about 2 GiB each.
        const auto part = std::size_t(std::min<std::size_t>(size, UINT_MAX / 2));
        state_->stream.next_in = const_cast<Bytef*>(bytes);
        state_->stream.avail_in = uInt(part);
        pump(Z_NO_FLUSH);
        bytes += part;
        size -= part;
    }
}

// A second call does nothing; the flag also makes any later write throw.
void DeflateSink::finish()
{
    if (state_->finished)
        return;
    // No new input: Z_FINISH only drains what deflate still holds and writes the stream's trailer.
    state_->stream.next_in = nullptr;
    state_->stream.avail_in = 0;
    pump(Z_FINISH);
    state_->finished = true;
}

// --- Inflate ---------------------------------------------------------------------------------

struct InflateSource::State {
    z_stream stream{};
    ByteSource* compressed = nullptr;
    std::uint64_t unread = 0; // compressed bytes not yet taken from `compressed`
    std::array<std::uint8_t, chunkSize> input{};
};

// As with the compressor, an allocation failure becomes std::bad_alloc and anything else carries
// zlib's message.
InflateSource::InflateSource(ByteSource& compressed, std::uint64_t length) : state_(std::make_unique<State>())
{
    state_->compressed = &compressed;
    state_->unread = length;
    const int code = inflateInit(&state_->stream);
    if (code == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (code != Z_OK)
        throw std::runtime_error("Cannot start the zlib decompressor: " + zlibMessage(state_->stream, code));
}

InflateSource::~InflateSource()
{
    inflateEnd(&state_->stream);
}

// inflateReset keeps zlib's allocated state. The input pointers are then cleared so leftover bytes
// of the previous stream are never fed into the new one.
void InflateSource::restart(ByteSource& compressed, std::uint64_t length)
{
    const int code = inflateReset(&state_->stream);
    if (code != Z_OK)
        throw std::runtime_error("Cannot restart the zlib decompressor: " +
                                 zlibMessage(state_->stream, code));
    state_->stream.next_in = nullptr;
    state_->stream.avail_in = 0;
    state_->compressed = &compressed;
    state_->unread = length;
    produced_ = 0;
    ended_ = false;
}

// Takes the next slice of compressed data, at most the 64 KiB input buffer; a 150000-byte stream
// is read as 65536, 65536 and 18928 bytes.
void InflateSource::refill()
{
    const auto part = std::size_t(std::min<std::uint64_t>(state_->unread, state_->input.size()));
    state_->compressed->read(state_->input.data(), part);
    state_->unread -= part;
    state_->stream.next_in = state_->input.data();
    state_->stream.avail_in = uInt(part);
}

std::size_t InflateSource::inflateInto(std::uint8_t* data, std::size_t size)
{
    z_stream& stream = state_->stream;
    std::size_t produced = 0;
    // Stops when the caller's buffer is full or the stream's end has been seen; after the end,
    // later calls produce nothing.
    while (produced < size && !ended_) {
        if (stream.avail_in == 0 && state_->unread > 0)
            refill();
        // avail_out is a uInt too, so a huge request is filled over several passes.
        const std::size_t want = std::min<std::size_t>(size - produced, UINT_MAX / 2);
        stream.next_out = data + produced;
        stream.avail_out = uInt(want);
        const int code = inflate(&stream, Z_NO_FLUSH);
        // Counts what this call wrote before looking at its result code.
        produced += want - stream.avail_out;
        // Z_STREAM_END comes only after zlib has checked the stream's checksum. A Z_BUF_ERROR
        // while compressed bytes are still unread just means the next slice is due, so the loop
        // goes round and refills.
        if (code == Z_STREAM_END) {
            ended_ = true;
        } else if (code == Z_MEM_ERROR) {
            throw std::bad_alloc();
        } else if (code == Z_BUF_ERROR) {
            // No progress possible: every input byte is used up and the stream has not ended.
            if (stream.avail_in == 0 && state_->unread == 0)
                throw FormatError("the zlib stream is cut short after " + std::to_string(produced_ + produced) +
                                  " inflated bytes");
        } else if (code != Z_OK) {
            throw FormatError("the zlib stream is damaged (" + zlibMessage(stream, code) + ")");
        }
    }
    produced_ += produced;
    return produced;
}

// Unlike inflateInto, a short result is an error here: the caller asked for exactly size bytes.
void InflateSource::read(void* data, std::size_t size)
{
    const std::size_t got = inflateInto(static_cast<std::uint8_t*>(data), size);
    if (got < size)
        throw FormatError("the zlib stream ends after " + std::to_string(produced_) + " inflated bytes where " +
                          std::to_string(size - got) + " more are needed");
}

// Once ended, nothing more can come. Otherwise the bound comes from the compressed bytes not yet
// inflated: those waiting in zlib's input plus those still in the source.
std::uint64_t InflateSource::remainingBound() const
{
    if (ended_)
        return 0;
    const std::uint64_t unread = state_->stream.avail_in + state_->unread;
    return std::uint64_t(maxInflatedSize(std::int64_t(unread)));
}

void InflateSource::finish()
{
    // Asking for one byte past what was read also drives inflate to the stream's end, which
    // verifies the checksum or throws. A byte that does arrive means the stream is longer than the
    // caller consumed, and the message subtracts it because produced_ already counts it.
    std::uint8_t extra = 0;
    if (inflateInto(&extra, 1) != 0)
        throw FormatError("the zlib stream holds more than the " + std::to_string(produced_ - 1) +
                          " bytes its block describes");
    // Bytes still in zlib's input or not yet taken from the source lie after the stream's end.
    const std::uint64_t trailing = state_->stream.avail_in + state_->unread;
    if (trailing != 0)
        throw FormatError(std::to_string(trailing) + " bytes follow the end of the zlib stream");
}

} // namespace quill
