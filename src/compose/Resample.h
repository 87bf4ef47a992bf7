#pragma once

#include "compose/ImageView.h"
#include "pixels/PixelTypes.h"

// Resampling of whole 24-bit pictures and 8-bit planes to another size with a filter.
//
// Filters (pixel centres at i + 1/2 on both grids; samples outside the picture are dropped and the
// remaining weights renormalised):
// - kernel filters, widened by the reduction factor when reducing (area-correct):
//   Triangle (tent, support 1), Hermite (2|x|^3 - 3|x|^2 + 1, support 1), Bell (quadratic
//   B-spline, support 1.5), BSpline (cubic B-spline, support 2), Lanczos3 (sinc windowed by
//   sinc(x/3), support 3), Mitchell (Mitchell-Netravali, B = C = 1/3, support 2);
// - interpolations, never widened: Nearest (the pixel under the output centre), Linear and Bilinear
//   (the same two-tap linear interpolation), FastLinear (linear with the fraction quantised to
//   1/256), Bicubic (Catmull-Rom, Keys a = -0.5);
// - None: the plain stretch of the nearest-neighbour painter, source floor(i * src / dst);
// - ProjectBW and ProjectWB keep 1-bit pictures 1-bit (Resample1Bit.h); on 8-bit data they mean
//   linear interpolation.
// An axis whose size does not change is copied, not filtered; equal sizes copy the picture exactly.
// Results are rounded half up and clamped to 0..255.
namespace quill {

// Resamples src to dst's size. channels is 3 (BGR bytes) or 1 (an 8-bit plane such as an alpha
// plane). src and dst must not overlap. A width or height of 0 or less on either side does
// nothing; a bad channel count, filter or view (null data, rows shorter than the width) throws
// std::invalid_argument.
void resample(const ConstImageView& src, int channels, const ImageView& dst, Resampling filter);

// The alpha plane's resampler: as resample with one channel, except that FastLinear, Bilinear,
// Bicubic, ProjectBW and ProjectWB use linear interpolation.
void resampleAlpha(const ConstImageView& src, const ImageView& dst, Resampling filter);

namespace detail {
// Throws std::invalid_argument unless the view's rows hold rowBytes bytes each. A view with a
// width or height of 0 or less passes (it is empty).
void checkView(const ConstImageView& view, std::ptrdiff_t rowBytes, const char* what);
inline bool isEmpty(const ConstImageView& v)
{
    return v.width <= 0 || v.height <= 0;
}
} // namespace detail

} // namespace quill
