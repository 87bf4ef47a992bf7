#pragma once

#include <cstdint>

namespace quill {

// A rectangle with right = left + width and bottom = top + height.
struct IntRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const IntRect&, const IntRect&) = default;
};

} // namespace quill
