#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Whole zlib streams (RFC 1950) compressed and decompressed in one call, for blocks that are at
// hand in memory as a whole; the streaming classes of ZlibStream.h serve the rest.
namespace quill {

// The compression level blocks are written with unless a caller chooses. On 8-layer 3840 x 2160
// stacks, against zlib's default level 6 on the same bytes, it stays within 5 % of the size
// (filtered PNG rows +4.1 %, raw blocks +3.6 % on detailed pictures; -4 % and -0.3 % on noisy
// ones) at a seventh of the time for PNG rows; levels 1 to 3 come out 5 to 10 % larger on
// detailed pictures, 5 and 6 gain 2 to 4 % for a fifth to a third more time.
inline constexpr int defaultDeflateLevel = 4;

enum class InflateStatus : std::uint8_t {
    Complete,      // the stream ended intact (Adler-32 included) after the bytes produced
    Damaged,       // not a valid zlib stream, or its checksum does not match
    OutputTooSmall // the stream inflates to more than the output holds
};

struct InflateOutcome {
    InflateStatus status = InflateStatus::Damaged;
    std::size_t consumed = 0; // compressed bytes the stream took; the rest of the input follows it
    std::size_t produced = 0;
};

// Inflates the zlib stream at the start of `compressed` into `out`. Nothing throws but a failed
// allocation; each thread keeps its own decompressor.
InflateOutcome inflateZlib(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> out);

// Deflates `data` into one zlib stream at `level` (1 fastest to 12 smallest); the output is the
// same for the same bytes and level on every run and thread.
std::vector<std::uint8_t> deflateZlib(std::span<const std::uint8_t> data, int level = defaultDeflateLevel);

// The same stream left in the buffer it was compressed into, which has room to spare: for a
// block that is written out and dropped, with no copy to fit it.
struct DeflatedBlock {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
};
DeflatedBlock deflateZlibBlock(std::span<const std::uint8_t> data, int level = defaultDeflateLevel);

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

} // namespace quill
