/*
 * Sharpens an 8-bit picture by unsharp masking. A Gaussian-blurred copy is made once over the
 * whole picture. Each row band then compares every channel value with its blurred value and pushes
 * it away from the blur when the difference reaches the threshold.
 */
#include "filters/Sharpen.h"

#include "filters/FilterThreads.h"
#include "filters/RowBands.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace quill {

void sharpen(const cv::Mat& source, cv::Mat& target, const UnsharpMask& settings)
{
    useProjectThreadCount();
    if (source.depth() != CV_8U)
        throw std::invalid_argument("Sharpening needs a picture of 8 bits per channel");
    // Out-of-range settings are clamped, not rejected; amount 150 becomes a factor of 1.5.
    const double sigma = std::clamp(settings.radius, 0.1, 50.0);
    const float amount = float(std::clamp(settings.amount, 0.0, 500.0) / 100.0);
    const int threshold = std::clamp(settings.threshold, 0, 255);
    cv::Mat blurred;
    cv::GaussianBlur(source, blurred, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
    target.create(source.size(), source.type());
    const int values = source.cols * source.channels();
    forEachRowBand(source.rows, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const std::uint8_t* in = source.ptr<std::uint8_t>(y);
            const std::uint8_t* blur = blurred.ptr<std::uint8_t>(y);
            std::uint8_t* out = target.ptr<std::uint8_t>(y);
            for (int i = 0; i < values; ++i) {
                const int difference = int(in[i]) - int(blur[i]);
                // Example: in 100 and blur 90 at factor 1.0 give 110; with threshold 11 the
                // difference of 10 falls short and 100 stays.
                out[i] = std::abs(difference) >= threshold
                             ? cv::saturate_cast<std::uint8_t>(float(in[i]) + amount * float(difference))
                             : in[i];
            }
        }
    });
}

} // namespace quill
