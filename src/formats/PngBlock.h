#pragma once

#include "formats/ByteSink.h"
#include "formats/ByteSource.h"
#include "formats/DeflateBlock.h"
#include "pixels/Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

namespace quill {

// How a decoded PNG becomes a buffer. Converted: 1-bit grey stays Gray1, everything else becomes
// Rgb24. Native: the PNG's own kind is kept (grey Gray8, palette Palette8, colour Rgb24, 1-bit
// grey Gray1), so a grey mask stays Gray8.
enum class PngPixels : std::uint8_t { Converted, Native };

// Encodes the buffer as one PNG datastream: Gray1 as 1-bit grey, Gray8 as 8-bit grey, every other
// format as 8-bit RGB; an alpha plane becomes the PNG's alpha channel (a Gray1 picture with alpha
// is stored as 8-bit grey with alpha). Rows are filtered adaptively and deflated at `level` (1 to
// 12); the bytes depend only on the picture and the level. An empty buffer cannot be stored and
// throws.
void writePngBlock(ByteSink& sink, const Bitmap& bitmap, int level = defaultDeflateLevel);

// What a PNG block holds and what decoding it will allocate.
struct PngBlockInfo {
    std::uint64_t length = 0; // the datastream's bytes, signature to IEND
    std::int64_t width = 0;
    std::int64_t height = 0;
    PixelFormat format = PixelFormat::None; // the buffer's format once decoded
    bool alpha = false;                     // whether the buffer gets an alpha plane
    std::int64_t decodedBytes = 0;          // rows and alpha plane of the decoded buffer
    // What the image data inflates to (filter bytes and rows) when it is decoded whole at once,
    // the common kinds; 0 for the others.
    std::int64_t wholeDataBytes = 0;
};

// Walks the PNG datastream at the source's position (its remainingBound must be exact, as a
// file's is) over the signature and every chunk up to and including IEND, reading only the chunk
// headers and IHDR. Before anything is decoded it checks the chunk structure; the picture size
// against the picture limits, counted in the format the picture is decoded to (a 1-bit palette
// picture with transparency becomes 24-bit colour and an alpha plane); and that the compressed
// image data can inflate to at least the PNG's own pixel bytes (a small file cannot claim a huge
// picture). Throws FormatError.
PngBlockInfo measurePngBlock(ByteSource& source, PngPixels pixels);
// The datastream's length at the start of `bytes`, measured as above for PngPixels::Converted.
std::size_t measurePngBlock(std::span<const std::uint8_t> bytes);

// Memory a thread keeps while it decodes PNG blocks one after another (a layers file's): the
// second and later blocks are read and inflated into pages already mapped, and fresh pages are
// taken as huge pages where the system allows.
class PngReadScratch {
  public:
    // At least `bytes` bytes for the block's datastream / its inflated rows; what they held
    // before is not kept.
    std::uint8_t* datastream(std::size_t bytes) { return datastream_.reserve(bytes); }
    std::uint8_t* inflated(std::size_t bytes) { return inflated_.reserve(bytes); }
    // The largest datastream and inflated rows of the blocks to come, where they are known: the
    // buffers are then taken once at that size rather than again for each larger block.
    void expect(std::size_t datastreamBytes, std::size_t inflatedBytes)
    {
        datastream_.expect(datastreamBytes);
        inflated_.expect(inflatedBytes);
    }

  private:
    class Buffer {
      public:
        // populate: fresh memory is mapped at once, for a buffer that is about to be filled whole.
        explicit Buffer(bool populate) : populate_(populate) {}
        std::uint8_t* reserve(std::size_t bytes);
        void expect(std::size_t bytes) { expected_ = std::max(expected_, bytes); }

      private:
        std::unique_ptr<std::uint8_t[]> data_;
        std::size_t capacity_ = 0;
        std::size_t expected_ = 0;
        std::size_t populated_ = 0;
        bool populate_ = false;
    };
    // A datastream's length may be declared by the file before its bytes arrive, so its pages are
    // only taken as they are written; the inflated rows' size is the decoded picture's.
    Buffer datastream_{false};
    Buffer inflated_{true};
};

// Decodes one PNG datastream of `length` bytes from the source into `bitmap`, which is
// reallocated; PNG alpha (an alpha channel or transparency chunk) becomes the buffer's alpha
// plane. libpng runs with its size limits and an error handler, so any damage ends in
// FormatError; the buffer's content is then undefined.
void readPngBlock(ByteSource& source, std::uint64_t length, Bitmap& bitmap, PngPixels pixels);
void readPngBlock(ByteSource& source, std::uint64_t length, Bitmap& bitmap, PngPixels pixels,
                  PngReadScratch& scratch);
// The same for a datastream held in memory, exactly `bytes`.
void readPngBlock(std::span<const std::uint8_t> bytes, Bitmap& bitmap, PngPixels pixels);
void readPngBlock(std::span<const std::uint8_t> bytes, Bitmap& bitmap, PngPixels pixels,
                  PngReadScratch& scratch);

} // namespace quill
