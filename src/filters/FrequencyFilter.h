#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

namespace quill {

// Filtering in the frequency domain: each channel is transformed with a discrete Fourier
// transform, its spectrum weighted, and transformed back. The weight of a frequency at distance
// rho from zero (1 = the highest frequency along a row or column) is, for a cut-off
// r = radius / 100, LowPass exp(-rho^2 / 2r^2) (a Gaussian blur without ringing) and HighPass
// 1 - exp(-rho^2 / 2r^2), with the mean kept so that the picture keeps its overall brightness.
enum class FrequencyPass : std::uint8_t { LowPass, HighPass };

struct FrequencyFilter {
    FrequencyPass pass = FrequencyPass::LowPass;
    double radius = 20.0; // percent of the highest frequency, 0.1..1000
};

void filterFrequencies(const cv::Mat& source, cv::Mat& target, const FrequencyFilter& settings);

} // namespace quill
