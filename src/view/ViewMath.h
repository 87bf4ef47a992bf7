#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// Rounding helpers of the view geometry. Every coordinate mapping multiplies by a stored double
// factor and then either rounds (to nearest, halves to even) or truncates (toward zero). Results
// saturate at the int32 range so that absurd zooms or coordinates cannot overflow.
namespace quill {

inline std::int32_t saturateToInt32(double value)
{
    constexpr double lo = double(std::numeric_limits<std::int32_t>::min());
    constexpr double hi = double(std::numeric_limits<std::int32_t>::max());
    if (std::isnan(value))
        return 0;
    if (value <= lo)
        return std::numeric_limits<std::int32_t>::min();
    if (value >= hi)
        return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(value);
}

inline std::int32_t clampToInt32(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// round: to nearest, halves to even (the default floating-point rounding mode).
inline std::int32_t roundEven(double value)
{
    return saturateToInt32(std::nearbyint(value));
}

// trunc: toward zero, so -2.7 becomes -2.
inline std::int32_t truncToInt(double value)
{
    return saturateToInt32(std::trunc(value));
}

// A point or a pair of per-axis values in int32 coordinates.
struct IntPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const IntPoint&, const IntPoint&) = default;
};

// The part of the picture that is shown (picture coordinates) and the client size it covers.
struct PaintCoords {
    std::int32_t sourceX = 0;
    std::int32_t sourceY = 0;
    std::int32_t sourceWidth = 0;
    std::int32_t sourceHeight = 0;
    std::int32_t destWidth = 0;
    std::int32_t destHeight = 0;
    friend bool operator==(const PaintCoords&, const PaintCoords&) = default;
};

} // namespace quill
