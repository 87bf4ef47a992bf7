/*
 * Lights a grey or colour picture as a relief. The grey level is taken as height, and Sobel
 * gradients give each pixel's slope. Each channel is then scaled by how much light that slope
 * catches from the set direction. Row bands run in parallel, and each band computes its gradients
 * over its own rows plus one neighbouring row on each side.
 */
#include "filters/BumpMap.h"

#include "filters/FilterThreads.h"
#include "filters/RowBands.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

namespace quill {

void bumpMap(const cv::Mat& source, cv::Mat& target, const BumpMap& settings)
{
    useProjectThreadCount();
    if (source.type() != CV_8UC1 && source.type() != CV_8UC3)
        throw std::invalid_argument("Relief lighting needs a grey or colour picture");
    constexpr double radian = std::numbers::pi / 180.0;
    const double azimuth = settings.direction * radian;
    // The lower bound of 1 degree keeps lz, the divisor of the shade below, above zero.
    const double elevation = std::clamp(settings.elevation, 1.0, 90.0) * radian;
    // Light vector; picture rows run downwards, so "up" on screen is -y.
    const float lx = float(std::cos(elevation) * std::cos(azimuth));
    const float ly = float(-std::cos(elevation) * std::sin(azimuth));
    const float lz = float(std::sin(elevation));
    // The Sobel operator weighs a unit step by 8 over its 3 x 3 window.
    const float scale = float(std::clamp(settings.depth, 0.0, 20.0) / 8.0 / 255.0 * 10.0);

    cv::Mat grey;
    if (source.channels() == 3)
        cv::cvtColor(source, grey, cv::COLOR_BGR2GRAY);
    else
        grey = source;
    target.create(source.size(), source.type());
    const int channels = source.channels();
    forEachRowBand(source.rows, [&](int first, int end) {
        // Gradients of the band with one row of context each side, so bands join seamlessly.
        const int top = std::max(0, first - 1), bottom = std::min(source.rows, end + 1);
        cv::Mat dx, dy;
        const cv::Mat slab = grey.rowRange(top, bottom);
        cv::Sobel(slab, dx, CV_32F, 1, 0, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
        cv::Sobel(slab, dy, CV_32F, 0, 1, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
        for (int y = first; y < end; ++y) {
            // The gradient Mats start at the slab's first row, top, so row y of the picture is row
            // y - top in them.
            const float* gx = dx.ptr<float>(y - top);
            const float* gy = dy.ptr<float>(y - top);
            const std::uint8_t* in = source.ptr<std::uint8_t>(y);
            std::uint8_t* out = target.ptr<std::uint8_t>(y);
            for (int x = 0; x < source.cols; ++x) {
                // Surface normal (-dh/dx, -dh/dy, 1), unnormalised.
                const float nx = -gx[x] * scale, ny = -gy[x] * scale;
                const float lit = (nx * lx + ny * ly + lz) / std::sqrt(nx * nx + ny * ny + 1.0f);
                // Dividing by lz gives a flat pixel (nx = ny = 0, so lit = lz) a shade of exactly
                // 1. Slopes facing away from the light are held at 0 instead of going negative.
                const float shade = std::max(lit, 0.0f) / lz;
                for (int c = 0; c < channels; ++c)
                    out[x * channels + c] = cv::saturate_cast<std::uint8_t>(float(in[x * channels + c]) * shade);
            }
        }
    });
}

} // namespace quill
