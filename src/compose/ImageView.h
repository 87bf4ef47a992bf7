#pragma once

#include <cstddef>
#include <cstdint>

// Plain views of pixel rows, top-down: row y starts at data + y * stride (bytes). They do not own
// their pixels. Widths are in pixels; how many bytes a pixel takes (3 for BGR, 1 for an 8-bit
// plane, 1 bit for a 1-bit picture) is said by the function that takes the view.
namespace quill {

struct ImageView {
    std::uint8_t* data = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;

    std::uint8_t* row(int y) const { return data + std::ptrdiff_t(y) * stride; }
};

struct ConstImageView {
    const std::uint8_t* data = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;

    ConstImageView() = default;
    ConstImageView(const std::uint8_t* d, std::ptrdiff_t s, int w, int h)
        : data(d), stride(s), width(w), height(h)
    {
    }
    ConstImageView(const ImageView& v) : data(v.data), stride(v.stride), width(v.width), height(v.height) {}

    const std::uint8_t* row(int y) const { return data + std::ptrdiff_t(y) * stride; }
};

} // namespace quill
