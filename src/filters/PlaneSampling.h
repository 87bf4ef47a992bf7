#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>

namespace quill {

// Reading a plane of 8-bit channels (1 or 3 of them) at positions that fall between pixels, for
// the operations that move pixels. The arithmetic is the fixed-point one the project's filters
// have always given (OpenCV's remap), so that results stay byte for byte what they were:
//
//   a position is held in 1/32 pixel, P = round-half-even(p * 32) (or an operation's own rounding);
//   its pixel is P >> 5 (arithmetic shift, clamped to -32768..32767) and its fraction f = P & 31;
//   bilinear: v = (v00 (32-fx)(32-fy) + v10 fx (32-fy) + v01 (32-fx) fy + v11 fx fy + 512) >> 10;
//   nearest:  the pixel at a whole-pixel position.
//
// Taps outside the plane are mirrored back in (Reflect: -1 reads 0, w reads w-1) or take the
// edge value (Constant); with Constant a position whose taps all lie outside is the edge value.
enum class EdgeMode : std::uint8_t { Reflect, Constant };

struct SampledPlane {
    const std::uint8_t* data = nullptr;
    std::size_t step = 0;
    int width = 0;
    int height = 0;
    int channels = 0;
    EdgeMode edge = EdgeMode::Reflect;
    std::array<std::uint8_t, 3> outside{}; // the edge value per channel, for Constant

    // A plane of CV_8UC1 or CV_8UC3; anything else throws std::invalid_argument.
    SampledPlane(const cv::Mat& plane, EdgeMode edge, const cv::Scalar& outside = cv::Scalar());
};

// Writes `count` pixels of `plane.channels` channels to `target`, read bilinearly at the
// positions (x[i], y[i]) in 1/32 pixel.
void sampleBilinear(const SampledPlane& plane, const int* x, const int* y, int count, std::uint8_t* target);

// Writes `count` pixels read at the whole-pixel positions (x[i], y[i]).
void sampleNearest(const SampledPlane& plane, const int* x, const int* y, int count, std::uint8_t* target);

// The same for a plane of `width` × `height` whose every pixel is 255 (a picture's opaque alpha
// plane, which is never made), one channel, with the Constant edge `outside`.
void sampleOpaqueBilinear(int width, int height, std::uint8_t outside, const int* x, const int* y, int count,
                          std::uint8_t* target);
void sampleOpaqueNearest(int width, int height, std::uint8_t outside, const int* x, const int* y, int count,
                         std::uint8_t* target);

} // namespace quill
