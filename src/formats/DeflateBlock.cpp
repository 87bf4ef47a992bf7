/*
 * Wraps libdeflate for whole zlib streams held in memory. Each thread lazily allocates one
 * decompressor, plus one compressor per level it uses. These live in thread_local smart pointers
 * that free them when the thread ends, so calls on different threads share no state. inflateZlib
 * folds libdeflate's results into three outcomes, deflateZlibBlock compresses into a buffer of the
 * library's worst-case size, deflateZlib copies that into a vector that fits, and crc32Of
 * continues a CRC-32 from a given value.
 */
#include "formats/DeflateBlock.h"

#include "pixels/HugePages.h"

#include <libdeflate.h>

#include <array>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace quill {

namespace {

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

constexpr int maxLevel = 12;

libdeflate_decompressor& threadDecompressor()
{
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor;
    if (!decompressor) {
        // A failed allocation surfaces as bad_alloc, the only exception that inflateZlib lets out.
        decompressor.reset(libdeflate_alloc_decompressor());
        if (!decompressor)
            throw std::bad_alloc();
    }
    return *decompressor;
}

// A compressor holds several megabytes of match tables at the higher levels, so each thread
// keeps the ones it has used.
libdeflate_compressor& threadCompressor(int level)
{
    if (level < 1 || level > maxLevel)
        throw std::invalid_argument("Deflate level " + std::to_string(level) + " is outside 1 to 12");
    // The array is indexed by the level itself, so slot 0 stays empty and level 12 takes the last
    // of the 13 slots.
    thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorFree>, maxLevel + 1> compressors;
    auto& compressor = compressors[std::size_t(level)];
    if (!compressor) {
        compressor.reset(libdeflate_alloc_compressor(level));
        if (!compressor)
            throw std::bad_alloc();
    }
    return *compressor;
}

} // namespace

InflateOutcome inflateZlib(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> out)
{
    InflateOutcome outcome;
    const libdeflate_result result =
        libdeflate_zlib_decompress_ex(&threadDecompressor(), compressed.data(), compressed.size(), out.data(),
                                      out.size(), &outcome.consumed, &outcome.produced);
    switch (result) {
    case LIBDEFLATE_SUCCESS:
        outcome.status = InflateStatus::Complete;
        break;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        outcome.status = InflateStatus::OutputTooSmall;
        break;
    // Every other result, such as bad data, counts as damage.
    default:
        outcome.status = InflateStatus::Damaged;
        break;
    }
    return outcome;
}

DeflatedBlock deflateZlibBlock(std::span<const std::uint8_t> data, int level)
{
    libdeflate_compressor& compressor = threadCompressor(level);
    const std::size_t bound = libdeflate_zlib_compress_bound(&compressor, data.size());
    DeflatedBlock block;
    // The buffer is left unzeroed: the compressor writes what it uses, and only the first size
    // bytes are read afterwards.
    block.data = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
    adviseHugePages(block.data.get(), bound);
    block.size = libdeflate_zlib_compress(&compressor, data.data(), data.size(), block.data.get(), bound);
    // libdeflate returns 0 when the output does not fit, which the worst-case bound is meant to
    // prevent.
    if (block.size == 0)
        throw std::runtime_error("The compressor found no room for " + std::to_string(data.size()) + " bytes");
    return block;
}

std::vector<std::uint8_t> deflateZlib(std::span<const std::uint8_t> data, int level)
{
    const DeflatedBlock block = deflateZlibBlock(data, level);
    return {block.data.get(), block.data.get() + block.size};
}

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes, std::uint32_t crc)
{
    // libdeflate reads a null pointer as a request for the initial value.
    if (bytes.empty())
        return crc;
    // Passing an earlier result as crc continues that checksum, so data can be checked in pieces.
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

} // namespace quill
