#pragma once

#include <cstdint>

namespace quill {

// Sanity limits for pictures read from files: a damaged or hostile file must not make the reader
// allocate more than it could possibly hold. A legitimate picture stays far below both.
inline constexpr std::int64_t maxPictureSide = 300'000;
inline constexpr std::int64_t maxPictureBytes = std::int64_t(1) << 32;

// Deflate cannot expand one input byte into more than 1032 output bytes (a 258-byte match coded
// in 2 bits); with a little slack for the stream's end this bounds what a zlib stream can yield.
inline constexpr std::int64_t maxInflateRatio = 1032;
constexpr std::int64_t maxInflatedSize(std::int64_t compressedBytes)
{
    return compressedBytes * maxInflateRatio + 1024;
}

} // namespace quill
