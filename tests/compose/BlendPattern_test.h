#pragma once

#include "pixels/PixelTypes.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace quill {

// Failure messages show pixels as (red, green, blue).
inline void PrintTo(const Rgb& p, std::ostream* os)
{
    *os << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ")";
}

} // namespace quill

namespace quill::testing {

inline Rgb rgb(int red, int green, int blue)
{
    return Rgb{static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green),
               static_cast<std::uint8_t>(red)};
}

// Pixel pair i of 65,536 (x = i >> 8, y = i & 255) puts every (a, b) channel pair in red,
// and other mixes in green and blue so that each channel is exercised:
// a = (x, y, x ^ y), b = (y, x, 255 − x), written (red, green, blue).
inline Rgb patternA(int i)
{
    const int x = i >> 8, y = i & 255;
    return rgb(x, y, x ^ y);
}
inline Rgb patternB(int i)
{
    const int x = i >> 8, y = i & 255;
    return rgb(y, x, 255 - x);
}

constexpr int patternSize = 256 * 256;

inline std::vector<Rgb> patternRow(Rgb (*pixel)(int))
{
    std::vector<Rgb> row(patternSize);
    for (int i = 0; i < patternSize; ++i)
        row[i] = pixel(i);
    return row;
}

} // namespace quill::testing
