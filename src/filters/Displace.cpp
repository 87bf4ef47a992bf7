#include "filters/Displace.h"

#include "filters/FilterThreads.h"
#include "filters/PlaneSampling.h"
#include "filters/RowBands.h"
#include "pixels/CpuDispatch.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quill {

namespace {

constexpr double radian = std::numbers::pi / 180.0;

void checkPlanes(const PicturePlanes& source)
{
    if (source.color.type() != CV_8UC1 && source.color.type() != CV_8UC3)
        throw std::invalid_argument("Distortions need a grey or colour picture");
}

// Remaps the rectangle `area` of the target from the whole source through maps of the
// rectangle's size (absolute source coordinates); the rest of the target is a copy.
void remapArea(const PicturePlanes& source, PicturePlanes& target, const cv::Rect& area, const cv::Mat& mapX,
               const cv::Mat& mapY, int border)
{
    auto remapPlane = [&](const cv::Mat& from, cv::Mat& to) {
        to.create(from.size(), from.type());
        if (area.area() < from.rows * from.cols)
            from.copyTo(to);
        if (area.empty())
            return;
        cv::Mat window = to(area);
        cv::remap(from, window, mapX, mapY, cv::INTER_LINEAR, border);
    };
    remapPlane(source.color, target.color);
    if (source.hasAlpha())
        remapPlane(source.alpha, target.alpha);
}

// A position in 1/32 pixel, rounded half to even as the sampling expects. Adding and taking
// away 1.5 * 2^23 leaves a float's value rounded to a whole number, half to even, while its
// magnitude stays below 2^22 (positions below 131072 pixels; larger ones take the library's
// rounding); unlike a rounding call, the loops it is in can use vector instructions.
constexpr float roundingBias = 12582912.0f;
constexpr float exactRoundingLimit = 4194304.0f;

template <bool Near> inline int toFixed(float position)
{
    const float scaled = position * 32.0f;
    if constexpr (Near)
        return int((scaled + roundingBias) - roundingBias);
    else
        return int(std::nearbyint(scaled));
}

// One row of a wave's source positions in 1/32 pixel: the shift across the wave is
// sin(x part + row part), taken apart into products of the tabled column part.
template <bool Near>
QUILL_AVX2_CLONE void wavePositions(const double* sinAcross, const double* cosAcross, int width, int y, double sinRow,
                                    double cosRow, double vx, double vy, int* __restrict fixedX,
                                    int* __restrict fixedY)
{
    for (int x = 0; x < width; ++x) {
        const double shift = sinAcross[x] * cosRow + cosAcross[x] * sinRow;
        fixedX[x] = toFixed<Near>(float(x + shift * vx));
        fixedY[x] = toFixed<Near>(float(y + shift * vy));
    }
}

} // namespace

void applyLens(const PicturePlanes& source, PicturePlanes& target, const Lens& settings)
{
    useProjectThreadCount();
    checkPlanes(source);
    const int width = source.color.cols, height = source.color.rows;
    const double cx = width * settings.centreX / 100.0, cy = height * settings.centreY / 100.0;
    const double radius = std::max(1.0, std::min(width, height) * std::clamp(settings.radius, 0.0, 100.0) / 100.0);
    const double eta = 1.0 / std::clamp(settings.refraction, 1.0, 4.0);
    // Only the lens's bounding box moves.
    const cv::Rect area = cv::Rect(int(std::floor(cx - radius)), int(std::floor(cy - radius)),
                                   int(std::ceil(2 * radius)) + 2, int(std::ceil(2 * radius)) + 2) &
                          cv::Rect(0, 0, width, height);
    if (area.empty()) {
        remapArea(source, target, cv::Rect(), cv::Mat(), cv::Mat(), cv::BORDER_REPLICATE);
        return;
    }
    cv::Mat mapX(area.size(), CV_32FC1), mapY(area.size(), CV_32FC1);
    forEachRowBand(area.height, [&](int first, int end) {
        for (int row = first; row < end; ++row) {
            float* outX = mapX.ptr<float>(row);
            float* outY = mapY.ptr<float>(row);
            const double y = area.y + row;
            for (int col = 0; col < area.width; ++col) {
                const double x = area.x + col;
                const double dx = x - cx, dy = y - cy;
                const double d2 = dx * dx + dy * dy;
                double sx = x, sy = y;
                if (d2 < radius * radius) {
                    // Sphere surface at height h; unit normal n = (dx, dy, h) / radius; the ray
                    // i = (0, 0, -1) refracts into t = eta i + (eta cos - sqrt(1 - eta^2 sin^2)) n.
                    const double h = std::sqrt(radius * radius - d2);
                    const double cosI = h / radius;
                    const double k = eta * cosI - std::sqrt(1.0 - eta * eta * (1.0 - cosI * cosI));
                    const double tx = k * dx / radius, ty = k * dy / radius;
                    const double tz = -eta + k * h / radius;
                    const double travel = h / -tz; // down to the picture plane z = 0
                    sx = x + travel * tx;
                    sy = y + travel * ty;
                }
                outX[col] = float(sx);
                outY[col] = float(sy);
            }
        }
    });
    remapArea(source, target, area, mapX, mapY, cv::BORDER_REPLICATE);
}

void applyWave(const PicturePlanes& source, PicturePlanes& target, const Wave& settings)
{
    checkPlanes(source);
    const int width = source.color.cols, height = source.color.rows;
    const double amplitude = std::clamp(settings.amplitude, 0.0, 200.0);
    const double wavelength = std::clamp(settings.wavelength, 2.0, 2000.0);
    const double phase = settings.phase * radian;
    // Along the wave u (screen "up" is -y), across it v.
    const double ux = std::cos(settings.direction * radian), uy = -std::sin(settings.direction * radian);
    const double vx = -uy, vy = ux;
    const double step = 2.0 * std::numbers::pi / wavelength;
    // sin(a + b) = sin a cos b + cos a sin b: the part of the angle that goes with x is tabled
    // once per column, so that a pixel takes products instead of a sine.
    const auto columns = static_cast<std::size_t>(width);
    std::vector<double> sinAcross(columns), cosAcross(columns);
    for (int x = 0; x < width; ++x) {
        sinAcross[std::size_t(x)] = std::sin(x * ux * step);
        cosAcross[std::size_t(x)] = std::cos(x * ux * step);
    }
    const SampledPlane color(source.color, EdgeMode::Reflect);
    std::optional<SampledPlane> alpha;
    if (source.hasAlpha())
        alpha.emplace(source.alpha, EdgeMode::Reflect);
    target.color.create(source.color.size(), source.color.type());
    if (alpha)
        target.alpha.create(source.alpha.size(), CV_8UC1);
    // Every position lies within the amplitude of the picture.
    const bool nearPositions = std::max(width, height) + amplitude + 2.0 < exactRoundingLimit / 32.0f;
    forEachRowBand(height, [&](int first, int end) {
        std::vector<int> fixedX(columns), fixedY(columns);
        for (int y = first; y < end; ++y) {
            const double rowAngle = y * uy * step + phase;
            const double sinRow = amplitude * std::sin(rowAngle), cosRow = amplitude * std::cos(rowAngle);
            (nearPositions ? wavePositions<true> : wavePositions<false>)(sinAcross.data(), cosAcross.data(), width, y,
                                                                          sinRow, cosRow, vx, vy, fixedX.data(),
                                                                          fixedY.data());
            sampleBilinear(color, fixedX.data(), fixedY.data(), width, target.color.ptr(y));
            if (alpha)
                sampleBilinear(*alpha, fixedX.data(), fixedY.data(), width, target.alpha.ptr(y));
        }
    });
}

} // namespace quill
