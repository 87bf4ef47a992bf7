#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quill {

// A convolution with a kernel the user edits: each channel becomes
// sum(kernel * neighbourhood) / divisor + bias, rounded and clamped to 0..255. The kernel is
// square with an odd side (1, 3, 5 or 7), row by row; a divisor of 0 counts as 1. Edges repeat
// the outermost pixels.
struct UserFilter {
    int size = 3;
    std::vector<int> kernel = std::vector<int>(9, 0);
    int divisor = 1;
    int bias = 0;
};

void applyUserFilter(const cv::Mat& source, cv::Mat& target, const UserFilter& settings);

// Ready-made kernels offered beside the grid.
enum class FilterPreset : std::uint8_t { Identity, Blur, GaussianBlur, Sharpen, EdgeDetect, Emboss };
inline constexpr int filterPresetCount = 6;

std::string_view filterPresetName(FilterPreset preset);
// The preset at the given odd kernel size (the kernel grows with the size where that is natural).
UserFilter filterPreset(FilterPreset preset, int size);

} // namespace quill
