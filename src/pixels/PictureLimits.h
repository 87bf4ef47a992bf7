#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quill {

// Sanity limits for pictures: a damaged or hostile file must not make the reader allocate more
// than it could possibly hold, and no merge or flattening may make a picture beyond them either
// (two tiny layers far apart would otherwise ask for a picture spanning the distance). A
// legitimate picture stays far below both.
inline constexpr std::int64_t maxPictureSide = 300'000;
inline constexpr std::int64_t maxPictureBytes = std::int64_t(1) << 32;

// Bytes of a picture of width x height pixels of `bitsPerPixel`, rows padded to 32 bits, plus an
// 8-bit alpha plane of the same size when it has one. 64-bit, so no int32 shape overflows it.
constexpr std::int64_t pictureBytes(std::int64_t width, std::int64_t height, int bitsPerPixel, bool withAlpha)
{
    const std::int64_t colour = ((width * bitsPerPixel + 31) >> 5) * 4 * height;
    const std::int64_t alpha = withAlpha ? ((width * 8 + 31) >> 5) * 4 * height : 0;
    return colour + alpha;
}

constexpr bool withinPictureLimits(std::int64_t width, std::int64_t height, int bitsPerPixel, bool withAlpha)
{
    return width >= 0 && height >= 0 && width <= maxPictureSide && height <= maxPictureSide &&
           pictureBytes(width, height, bitsPerPixel, withAlpha) <= maxPictureBytes;
}

// Thrown before anything is allocated when a result would exceed the limits.
class PictureLimitError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Refuses a picture beyond the limits, e.g. "The merged picture would be 40001 x 40001 pixels
// (6400480008 bytes with its alpha plane), more than a picture may take (300000 pixels a side,
// 4294967296 bytes)." `what` names the picture ("merged picture").
inline void checkPictureLimits(std::int64_t width, std::int64_t height, int bitsPerPixel, bool withAlpha,
                               const std::string& what)
{
    if (withinPictureLimits(width, height, bitsPerPixel, withAlpha))
        return;
    // Sides beyond the limit are not multiplied out: they could overflow even 64 bits.
    const bool sidesFit = width >= 0 && height >= 0 && width <= maxPictureSide && height <= maxPictureSide;
    const std::string bytes =
        sidesFit ? " (" + std::to_string(pictureBytes(width, height, bitsPerPixel, withAlpha)) + " bytes" +
                       (withAlpha ? " with its alpha plane)" : ")")
                 : "";
    throw PictureLimitError("The " + what + " would be " + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels" + bytes + ", more than a picture may take (" +
                            std::to_string(maxPictureSide) + " pixels a side, " +
                            std::to_string(maxPictureBytes) + " bytes).");
}

// Deflate cannot expand one input byte into more than 1032 output bytes (a 258-byte match coded
// in 2 bits); with a little slack for the stream's end this bounds what a zlib stream can yield.
inline constexpr std::int64_t maxInflateRatio = 1032;
constexpr std::int64_t maxInflatedSize(std::int64_t compressedBytes)
{
    return compressedBytes * maxInflateRatio + 1024;
}

} // namespace quill
