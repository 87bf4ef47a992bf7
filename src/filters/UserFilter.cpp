#include "filters/UserFilter.h"

#include "filters/FilterThreads.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

namespace quill {

void applyUserFilter(const cv::Mat& source, cv::Mat& target, const UserFilter& settings)
{
    useProjectThreadCount();
    const int size = settings.size;
    if (size < 1 || size > 15 || size % 2 == 0 || settings.kernel.size() != std::size_t(size * size))
        throw std::invalid_argument("A filter kernel must be square with an odd side of at most 15, not " +
                                    std::to_string(size));
    cv::Mat kernel(size, size, CV_32F);
    const float divisor = settings.divisor == 0 ? 1.0f : float(settings.divisor);
    for (int i = 0; i < size * size; ++i)
        kernel.at<float>(i / size, i % size) = float(settings.kernel[std::size_t(i)]) / divisor;
    cv::filter2D(source, target, -1, kernel, cv::Point(-1, -1), double(settings.bias), cv::BORDER_REPLICATE);
}

std::string_view filterPresetName(FilterPreset preset)
{
    switch (preset) {
    case FilterPreset::Identity:
        return "Identity";
    case FilterPreset::Blur:
        return "Blur";
    case FilterPreset::GaussianBlur:
        return "Gaussian blur";
    case FilterPreset::Sharpen:
        return "Sharpen";
    case FilterPreset::EdgeDetect:
        return "Edge detect";
    case FilterPreset::Emboss:
        return "Emboss";
    }
    return {};
}

namespace {

// Binomial weights of one side: the rows of Pascal's triangle approach a Gaussian.
std::vector<int> binomialRow(int size)
{
    std::vector<int> row{1};
    for (int n = 1; n < size; ++n) {
        std::vector<int> next(row.size() + 1, 0);
        for (std::size_t i = 0; i < row.size(); ++i) {
            next[i] += row[i];
            next[i + 1] += row[i];
        }
        row = std::move(next);
    }
    return row;
}

} // namespace

UserFilter filterPreset(FilterPreset preset, int size)
{
    if (size < 1 || size % 2 == 0)
        throw std::invalid_argument("A filter kernel needs an odd side, not " + std::to_string(size));
    UserFilter filter;
    filter.size = size;
    filter.kernel.assign(std::size_t(size * size), 0);
    const int centre = size / 2;
    auto at = [&](int row, int col) -> int& { return filter.kernel[std::size_t(row * size + col)]; };
    switch (preset) {
    case FilterPreset::Identity:
        at(centre, centre) = 1;
        break;
    case FilterPreset::Blur:
        std::fill(filter.kernel.begin(), filter.kernel.end(), 1);
        filter.divisor = size * size;
        break;
    case FilterPreset::GaussianBlur: {
        const std::vector<int> row = binomialRow(size);
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c)
                at(r, c) = row[std::size_t(r)] * row[std::size_t(c)];
        filter.divisor = std::accumulate(filter.kernel.begin(), filter.kernel.end(), 0);
        break;
    }
    case FilterPreset::Sharpen:
        // The picture plus its difference from the neighbourhood's mean.
        std::fill(filter.kernel.begin(), filter.kernel.end(), -1);
        at(centre, centre) = 2 * size * size - 1;
        filter.divisor = size * size;
        break;
    case FilterPreset::EdgeDetect:
        std::fill(filter.kernel.begin(), filter.kernel.end(), -1);
        at(centre, centre) = size * size - 1;
        break;
    case FilterPreset::Emboss:
        // Lit from the top left: the weights rise along the diagonal and sum to 1, so the picture
        // keeps its tones with the relief on top.
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c)
                at(r, c) = (r - centre) + (c - centre);
        at(centre, centre) = 1;
        break;
    }
    return filter;
}

} // namespace quill
