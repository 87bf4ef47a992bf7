#include "filters/FrequencyFilter.h"

#include "filters/FilterThreads.h"
#include "pixels/WorkCancellation.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace quill {

namespace {

// The weights for a spectrum of the given size in OpenCV's packed (CCS) layout: frequency u of a
// row sits at 2u - 1 (real) and 2u (imaginary), and the first and (for an even length) last
// columns hold the real-valued frequencies of the columns in the same packed way down the rows.
// The weight depends only on the frequency, so both halves of a packed pair take it.
cv::Mat packedWeights(cv::Size size, const FrequencyFilter& settings)
{
    const double cutoff = std::clamp(settings.radius, 0.1, 1000.0) / 100.0;
    const double twoCutoffSquared = 2.0 * cutoff * cutoff;
    auto frequency = [](int packedIndex, int length) {
        // Index 0 is frequency 0; then pairs (2u - 1, 2u) belong to u; for an even length the last
        // index alone is the Nyquist frequency.
        const int u = (packedIndex + 1) / 2;
        return double(u) / (length / 2.0);
    };
    auto weight = [&](double fx, double fy) {
        const double low = std::exp(-(fx * fx + fy * fy) / twoCutoffSquared);
        return settings.pass == FrequencyPass::LowPass ? low : 1.0 - low;
    };
    cv::Mat weights(size, CV_32FC1);
    const bool lastColumnReal = size.width % 2 == 0;
    for (int y = 0; y < size.height; ++y) {
        float* row = weights.ptr<float>(y);
        // Inner columns: rows run over all frequencies, folded to the nearest alias.
        const int v = std::min(y, size.height - y);
        const double fy = double(v) / (size.height / 2.0);
        for (int x = 1; x < size.width - (lastColumnReal ? 1 : 0); ++x)
            row[x] = float(weight(frequency(x, size.width), fy));
        // The first column (horizontal frequency 0) and, for an even width, the last (Nyquist)
        // hold their column spectra packed down the rows.
        const double fyPacked = frequency(y, size.height);
        row[0] = float(weight(0.0, fyPacked));
        if (lastColumnReal)
            row[size.width - 1] = float(weight(1.0, fyPacked));
    }
    // The mean stays in either pass.
    weights.at<float>(0, 0) = 1.0f;
    return weights;
}

// The Gaussian weight exp(-f^2 / 2c^2) over f = 2 x cycles per pixel is, in the picture, a
// Gaussian blur of standard deviation 1 / (pi c) pixels. While that is small, blurring directly
// (mirrored edges, as the transform's margins) is far cheaper than the transform and gives the
// same picture to within rounding: the kernel reaches four deviations, where the Gaussian is
// below 0.04 % of its peak.
constexpr double largestDirectSigma = 12.0;

double spatialSigma(const FrequencyFilter& settings)
{
    const double cutoff = std::clamp(settings.radius, 0.1, 1000.0) / 100.0;
    return 1.0 / (std::numbers::pi * cutoff);
}

// The blur of one whole picture is a single long call, which a Cancel would wait for; it runs
// in bands of rows instead, with the flag looked at between them. Each band is blurred over a view
// of its rows and `reach` rows either side (the most the kernel reads), which OpenCV takes as a
// picture of its own: it mirrors at the view's ends as at the picture's, and what that changes lies
// in the margins, which are dropped. So the bytes are those of one call over the whole picture.
// A view into a larger picture is blurred by OpenCV over its neighbours another way; it keeps the
// one call.
void blurWhole(const cv::Mat& source, cv::Mat& target, int reach, double sigma, FrequencyPass pass)
{
    const cv::Size kernel(2 * reach + 1, 2 * reach + 1);
    // Written into the target's own rows, which may be a picture's.
    if (pass == FrequencyPass::LowPass) {
        cv::GaussianBlur(source, target, kernel, sigma, sigma, cv::BORDER_REFLECT);
        return;
    }
    cv::Mat low;
    cv::GaussianBlur(source, low, kernel, sigma, sigma, cv::BORDER_REFLECT);
    // The high pass keeps the mean: the picture less its low pass, plus the mean brightness.
    cv::Mat high;
    cv::subtract(source, low, high, cv::noArray(), CV_16S);
    cv::add(high, cv::mean(source), high);
    high.convertTo(target, CV_8U);
}

// The blur of a whole picture is a single long call, which a Cancel would wait for; it runs in
// bands of rows instead, with the flag looked at between them. Each band is blurred over a view of
// its rows and `reach` rows either side (the most the kernel reads), which OpenCV takes as a picture
// of its own: it mirrors at the view's ends as at the picture's, and what that changes lies in the
// margins, which are dropped. So the bytes are those of one call over the whole picture. (A view
// into a larger picture OpenCV blurs over its neighbours another way: it keeps the one call.)
void filterDirectly(const cv::Mat& source, cv::Mat& target, double sigma, FrequencyPass pass)
{
    const int reach = std::max(1, int(std::ceil(4.0 * sigma)));
    const int bandRows = std::max({64, 8 * reach, (source.rows + 7) / 8});
    if (source.rows <= bandRows || source.isSubmatrix()) {
        blurWhole(source, target, reach, sigma, pass);
        return;
    }
    const cv::Size kernel(2 * reach + 1, 2 * reach + 1);
    const CancelFlag* cancel = currentCancelFlag();
    // Bands write the target while later bands read their margins from the source.
    const cv::Mat input = source.data == target.data ? source.clone() : source;
    target.create(input.size(), input.type());
    const cv::Scalar mean = pass == FrequencyPass::HighPass ? cv::mean(input) : cv::Scalar();
    for (int first = 0; first < input.rows; first += bandRows) {
        stopIfCancelled(cancel);
        const int last = std::min(first + bandRows, input.rows);
        const int top = std::max(0, first - reach), bottom = std::min(input.rows, last + reach);
        const cv::Mat around(bottom - top, input.cols, input.type(), const_cast<uchar*>(input.ptr(top)), input.step);
        cv::Mat low;
        cv::GaussianBlur(around, low, kernel, sigma, sigma, cv::BORDER_REFLECT);
        const cv::Mat kept = low.rowRange(first - top, last - top);
        cv::Mat targetRows = target.rowRange(first, last);
        if (pass == FrequencyPass::LowPass) {
            kept.copyTo(targetRows);
            continue;
        }
        cv::Mat high;
        cv::subtract(input.rowRange(first, last), kept, high, cv::noArray(), CV_16S);
        cv::add(high, mean, high);
        high.convertTo(targetRows, CV_8U);
    }
}

} // namespace

void filterFrequencies(const cv::Mat& source, cv::Mat& target, const FrequencyFilter& settings)
{
    useProjectThreadCount();
    if (source.depth() != CV_8U)
        throw std::invalid_argument("Frequency filtering needs a picture of 8 bits per channel");
    if (const double sigma = spatialSigma(settings); sigma <= largestDirectSigma) {
        filterDirectly(source, target, sigma, settings.pass);
        return;
    }
    // The transform sees the picture as repeating: mirrored margins as wide as the filter reaches
    // (three standard deviations of its Gaussian, 1 / (pi r) pixels) keep opposite edges apart,
    // and the size is padded on to one the transform handles fast.
    const double cutoff = std::clamp(settings.radius, 0.1, 1000.0) / 100.0;
    const int reach = int(std::ceil(3.0 / (std::numbers::pi * cutoff)));
    const int marginY = std::min(reach, source.rows / 2), marginX = std::min(reach, source.cols / 2);
    const int rows = cv::getOptimalDFTSize(source.rows + 2 * marginY);
    const int cols = cv::getOptimalDFTSize(source.cols + 2 * marginX);
    const cv::Mat weights = packedWeights(cv::Size(cols, rows), settings);
    std::vector<cv::Mat> channels;
    cv::split(source, channels);
    // Each transform is one long call; cancelled work stops between them.
    const CancelFlag* cancel = currentCancelFlag();
    for (cv::Mat& channel : channels) {
        stopIfCancelled(cancel);
        cv::Mat padded;
        cv::copyMakeBorder(channel, padded, marginY, rows - source.rows - marginY, marginX,
                           cols - source.cols - marginX, cv::BORDER_REFLECT);
        cv::Mat spectrum;
        padded.convertTo(spectrum, CV_32F);
        cv::dft(spectrum, spectrum);
        stopIfCancelled(cancel);
        cv::multiply(spectrum, weights, spectrum);
        cv::dft(spectrum, spectrum, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
        spectrum(cv::Rect(marginX, marginY, source.cols, source.rows)).convertTo(channel, CV_8U);
    }
    target.create(source.size(), source.type());
    cv::merge(channels, target);
}

} // namespace quill
