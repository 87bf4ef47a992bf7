#pragma once

#include "pixels/Bitmap.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace quill::testing {

// A byte that differs from row to row and from byte to byte, so stride and offset mistakes show.
inline std::uint8_t patternByte(int x, int y)
{
    return std::uint8_t((x * 7 + y * 31 + 3) & 0xFF);
}

// Writes the pattern into the pixel bytes of every row (row length at 8-bit alignment).
inline void writePattern(Bitmap& bitmap)
{
    const int bytes = calcRowLength(bitmap.getWidth(), bitmap.getBitCount(), 8);
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        std::uint8_t* row = bitmap.getScanLine(y);
        for (int x = 0; x < bytes; ++x)
            row[x] = patternByte(x, y);
    }
}

// The pixel bytes of every row, top first.
inline std::vector<std::uint8_t> pixelBytes(const Bitmap& bitmap)
{
    const int bytes = calcRowLength(bitmap.getWidth(), bitmap.getBitCount(), 8);
    std::vector<std::uint8_t> out;
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        const std::uint8_t* row = bitmap.getScanLine(y);
        out.insert(out.end(), row, row + bytes);
    }
    return out;
}

inline Rgb pixelRgb(const Bitmap& bitmap, int x, int y)
{
    const std::uint8_t* p = bitmap.getScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

} // namespace quill::testing
