#pragma once

#include "formats/ByteSink.h"
#include "formats/ByteSource.h"
#include "pixels/Bitmap.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace quill {

// The raw buffer block: a buffer's shape, settings, palette, rows exactly as getScanLine returns
// them (padding included) and its alpha plane, after the tag "QUILLMOORRAW". Layers files store
// it zlib-compressed; the clipboard carries it as the program's own picture format.
//
//   0        tag (12 bytes), raw version int32 (0), palette length P int32, P x (blue, green, red)
//   20 + 3P  width, height int32; pixel format, full (1 byte each); quantizeColorCount int32;
//            blackValue, whiteValue double; channelOffset 4 x int32; channelOffsetActive (1 byte);
//            contrast, bitAlignment int32
//   75 + 3P  height rows of the row length; has-alpha flag; with it, the alpha plane's rows and
//            its full flag.

inline constexpr char rawBlockTag[] = "QUILLMOORRAW";
inline constexpr std::size_t rawBlockTagSize = sizeof(rawBlockTag) - 1;

// Bytes of the block: 76 + 3 x palette length + row length x height, plus, with an alpha plane,
// its row length x height + 1.
std::int64_t calcRAWSize(const Bitmap& bitmap);

// Writes the block into `buffer` when it is not null (it must hold calcRAWSize bytes), else to
// `stream`.
void saveRAWToBufferOrStream(const Bitmap& bitmap, std::span<std::uint8_t> buffer, ByteSink* stream);

// Reads a block from `buffer` when it is not null, else from `stream`, into `bitmap`, which is
// reallocated to the stored shape. Returns false, with the buffer unchanged, when the tag is
// wrong or the raw version is negative. Malformed content (a size that the data cannot hold, an
// unknown pixel format, a flag that is neither 0 nor 1) throws FormatError; read from `buffer`,
// that too leaves the buffer unchanged, because the whole block is checked before it is touched.
bool loadRAWFromBufferOrStream(Bitmap& bitmap, std::span<const std::uint8_t> buffer, ByteSource* stream);

// What a raw block will allocate when it is loaded, read from the block's start.
struct RawShape {
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelFormat format = PixelFormat::None;
    std::int64_t pixelBytes = 0; // the rows as the buffer keeps them
    std::int64_t alphaBytes = 0; // an alpha plane, should the block turn out to hold one
};

// Reads and checks the header as the loader does (malformed content throws FormatError); empty
// when the tag is wrong or the raw version negative.
std::optional<RawShape> readRawShape(ByteSource& stream);

// loadRAWFromBufferOrStream from a stream; `admitAlpha` is called with the alpha plane's bytes
// before the plane is allocated and may throw to refuse it.
bool loadRAWFromStream(Bitmap& bitmap, ByteSource& stream,
                       const std::function<void(std::int64_t)>& admitAlpha);

} // namespace quill
