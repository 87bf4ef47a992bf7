// The user's convolution takes a faster way for kernels that split into a column times a row;
// every byte must be what the square kernel gives through OpenCV, edges and rounding included.

#include "filters/UserFilter.h"
#include "pixels/ParallelBands.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace quill {
namespace {

cv::Mat squareKernelResult(const cv::Mat& source, const UserFilter& settings)
{
    cv::Mat kernel(settings.size, settings.size, CV_32F);
    const float divisor = settings.divisor == 0 ? 1.0f : float(settings.divisor);
    for (int i = 0; i < settings.size * settings.size; ++i)
        kernel.at<float>(i / settings.size, i % settings.size) = float(settings.kernel[std::size_t(i)]) / divisor;
    cv::Mat result;
    cv::filter2D(source, result, -1, kernel, cv::Point(-1, -1), double(settings.bias), cv::BORDER_REPLICATE);
    return result;
}

UserFilter withBias(UserFilter filter, int bias)
{
    filter.bias = bias;
    return filter;
}

struct KernelCase {
    std::string name;
    UserFilter filter;
};

std::vector<KernelCase> kernelCases()
{
    // A column [1 2 1] times a row [-1 0 1]: negative sums, raised into range by the bias.
    const UserFilter slope{3, {-1, 0, 1, -2, 0, 2, -1, 0, 1}, 1, 128};
    // Split, but a column of 3 over 4 is no whole-number row: the square kernel is used.
    const UserFilter uneven{3, {0, 0, 0, 3, 6, 3, 0, 0, 0}, 16, 0};
    return {
        {"Gauss3", filterPreset(FilterPreset::GaussianBlur, 3)},
        {"Gauss5", filterPreset(FilterPreset::GaussianBlur, 5)},
        {"Gauss7", filterPreset(FilterPreset::GaussianBlur, 7)},
        {"Gauss7Bias", withBias(filterPreset(FilterPreset::GaussianBlur, 7), -40)},
        {"Identity1", filterPreset(FilterPreset::Identity, 1)},
        {"Identity5", withBias(filterPreset(FilterPreset::Identity, 5), 30)},
        {"Slope", slope},
        {"Uneven", uneven},
        {"Box7", filterPreset(FilterPreset::Blur, 7)},
        {"Sharpen5", filterPreset(FilterPreset::Sharpen, 5)},
    };
}

TEST(UserFilter, GivesTheSquareKernelsBytes)
{
    const ScopedThreadCount twoThreads(2);
    for (const KernelCase& c : kernelCases())
        for (const cv::Size size : {cv::Size(157, 131), cv::Size(1, 1), cv::Size(2, 5), cv::Size(9, 1)})
            for (const int type : {CV_8UC1, CV_8UC3}) {
                cv::Mat source(size, type);
                cv::RNG(size.width * 31 + type).fill(source, cv::RNG::UNIFORM, 0, 256);
                cv::Mat result;
                applyUserFilter(source, result, c.filter);
                const cv::Mat expected = squareKernelResult(source, c.filter);
                EXPECT_EQ(cv::norm(result, expected, cv::NORM_INF), 0.0)
                    << c.name << " on " << size << " with " << source.channels() << " channel(s)";
            }
}

TEST(UserFilter, WorksInPlace)
{
    cv::Mat picture(61, 47, CV_8UC3);
    cv::RNG(3).fill(picture, cv::RNG::UNIFORM, 0, 256);
    const UserFilter gauss = filterPreset(FilterPreset::GaussianBlur, 7);
    const cv::Mat expected = squareKernelResult(picture, gauss);
    applyUserFilter(picture, picture, gauss);
    EXPECT_EQ(cv::norm(picture, expected, cv::NORM_INF), 0.0);
}

} // namespace
} // namespace quill
