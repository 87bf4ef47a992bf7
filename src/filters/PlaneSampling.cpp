#include "filters/PlaneSampling.h"

#include <algorithm>
#include <stdexcept>

namespace quill {

namespace {

constexpr int fractionBits = 5;
constexpr int fractionMask = (1 << fractionBits) - 1;
constexpr int fullWeight = 1 << fractionBits;

// The whole pixel of a position in 1/32 pixel, held to what a 16-bit coordinate can say.
inline int pixelOf(int fixed)
{
    return std::clamp(fixed >> fractionBits, -32768, 32767);
}

// A coordinate outside 0..length-1 taken back in: mirrored with the edge pixel repeated, or -1
// (the edge value) for Constant.
inline int edgeIndex(int p, int length, EdgeMode edge)
{
    if (unsigned(p) < unsigned(length))
        return p;
    if (edge == EdgeMode::Constant)
        return -1;
    if (length == 1)
        return 0;
    do {
        p = p < 0 ? -p - 1 : length - 1 - (p - length);
    } while (unsigned(p) >= unsigned(length));
    return p;
}

// Bilinear weights of the four taps (top left, top right, bottom left, bottom right); they add
// up to 1024. The sum is rounded by adding half and shifting.
struct TapWeights {
    int w00, w10, w01, w11;
    explicit TapWeights(int fx, int fy)
        : w00((fullWeight - fx) * (fullWeight - fy)), w10(fx * (fullWeight - fy)), w01((fullWeight - fx) * fy),
          w11(fx * fy)
    {
    }
    std::uint8_t mix(int v00, int v10, int v01, int v11) const
    {
        return std::uint8_t((v00 * w00 + v10 * w10 + v01 * w01 + v11 * w11 + 512) >> 10);
    }
};

template <int Channels>
void bilinearAtEdge(const SampledPlane& plane, int sx, int sy, const TapWeights& weights, std::uint8_t* out)
{
    const bool constant = plane.edge == EdgeMode::Constant;
    if (constant && (sx >= plane.width || sx + 1 < 0 || sy >= plane.height || sy + 1 < 0)) {
        for (int c = 0; c < Channels; ++c)
            out[c] = plane.outside[std::size_t(c)];
        return;
    }
    const int x0 = edgeIndex(sx, plane.width, plane.edge), x1 = edgeIndex(sx + 1, plane.width, plane.edge);
    const int y0 = edgeIndex(sy, plane.height, plane.edge), y1 = edgeIndex(sy + 1, plane.height, plane.edge);
    auto tap = [&](int x, int y) -> const std::uint8_t* {
        return x >= 0 && y >= 0 ? plane.data + std::size_t(y) * plane.step + std::size_t(x) * Channels
                                : plane.outside.data();
    };
    const std::uint8_t *t00 = tap(x0, y0), *t10 = tap(x1, y0), *t01 = tap(x0, y1), *t11 = tap(x1, y1);
    for (int c = 0; c < Channels; ++c)
        out[c] = weights.mix(t00[c], t10[c], t01[c], t11[c]);
}

template <int Channels>
void bilinearRow(const SampledPlane& plane, const int* x, const int* y, int count, std::uint8_t* target)
{
    // Where all four taps lie inside, no edge rule applies.
    const unsigned innerWidth = unsigned(std::max(plane.width - 1, 0));
    const unsigned innerHeight = unsigned(std::max(plane.height - 1, 0));
    const std::size_t step = plane.step;
    for (int i = 0; i < count; ++i, target += Channels) {
        const int sx = pixelOf(x[i]), sy = pixelOf(y[i]);
        const TapWeights weights(x[i] & fractionMask, y[i] & fractionMask);
        if (unsigned(sx) < innerWidth && unsigned(sy) < innerHeight) {
            const std::uint8_t* p = plane.data + std::size_t(sy) * step + std::size_t(sx) * Channels;
            for (int c = 0; c < Channels; ++c)
                target[c] = weights.mix(p[c], p[c + Channels], p[step + c], p[step + c + Channels]);
        } else {
            bilinearAtEdge<Channels>(plane, sx, sy, weights, target);
        }
    }
}

template <int Channels>
void nearestRow(const SampledPlane& plane, const int* x, const int* y, int count, std::uint8_t* target)
{
    for (int i = 0; i < count; ++i, target += Channels) {
        int sx = std::clamp(x[i], -32768, 32767), sy = std::clamp(y[i], -32768, 32767);
        const std::uint8_t* p = plane.outside.data();
        if (unsigned(sx) >= unsigned(plane.width) || unsigned(sy) >= unsigned(plane.height)) {
            sx = edgeIndex(sx, plane.width, plane.edge);
            sy = edgeIndex(sy, plane.height, plane.edge);
        }
        if (sx >= 0 && sy >= 0)
            p = plane.data + std::size_t(sy) * plane.step + std::size_t(sx) * Channels;
        for (int c = 0; c < Channels; ++c)
            target[c] = p[c];
    }
}

} // namespace

SampledPlane::SampledPlane(const cv::Mat& plane, EdgeMode edgeMode, const cv::Scalar& outsideValue)
    : data(plane.data), step(plane.step), width(plane.cols), height(plane.rows), channels(plane.channels()),
      edge(edgeMode)
{
    if (plane.depth() != CV_8U || (channels != 1 && channels != 3) || plane.empty())
        throw std::invalid_argument("Only grey or colour planes of 8 bits per channel can be resampled");
    for (std::size_t c = 0; c < outside.size(); ++c)
        outside[c] = cv::saturate_cast<std::uint8_t>(outsideValue[int(c)]);
}

void sampleBilinear(const SampledPlane& plane, const int* x, const int* y, int count, std::uint8_t* target)
{
    (plane.channels == 3 ? bilinearRow<3> : bilinearRow<1>)(plane, x, y, count, target);
}

void sampleNearest(const SampledPlane& plane, const int* x, const int* y, int count, std::uint8_t* target)
{
    (plane.channels == 3 ? nearestRow<3> : nearestRow<1>)(plane, x, y, count, target);
}

void sampleOpaqueBilinear(int width, int height, std::uint8_t outside, const int* x, const int* y, int count,
                          std::uint8_t* target)
{
    const unsigned innerWidth = unsigned(std::max(width - 1, 0));
    const unsigned innerHeight = unsigned(std::max(height - 1, 0));
    for (int i = 0; i < count; ++i) {
        const int sx = pixelOf(x[i]), sy = pixelOf(y[i]);
        if (unsigned(sx) < innerWidth && unsigned(sy) < innerHeight) {
            target[i] = 255;
            continue;
        }
        if (sx >= width || sx + 1 < 0 || sy >= height || sy + 1 < 0) {
            target[i] = outside;
            continue;
        }
        auto tap = [&](int px, int py) -> int {
            return unsigned(px) < unsigned(width) && unsigned(py) < unsigned(height) ? 255 : outside;
        };
        const TapWeights weights(x[i] & fractionMask, y[i] & fractionMask);
        target[i] = weights.mix(tap(sx, sy), tap(sx + 1, sy), tap(sx, sy + 1), tap(sx + 1, sy + 1));
    }
}

void sampleOpaqueNearest(int width, int height, std::uint8_t outside, const int* x, const int* y, int count,
                         std::uint8_t* target)
{
    for (int i = 0; i < count; ++i) {
        const int sx = std::clamp(x[i], -32768, 32767), sy = std::clamp(y[i], -32768, 32767);
        target[i] = unsigned(sx) < unsigned(width) && unsigned(sy) < unsigned(height) ? 255 : outside;
    }
}

} // namespace quill
