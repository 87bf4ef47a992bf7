#pragma once

#include "compose/ImageView.h"
#include "pixels/PixelTypes.h"

// Resampling of 1-bit pictures: rows of bits, the most significant bit of a byte the leftmost
// pixel, a set bit white. A 1-bit view's width is in pixels and its rows hold (width + 7) / 8 bytes
// at least. 24-bit targets are BGR bytes. Sources and targets must not overlap.
//
// Every function does nothing when a width or height is 0 or less, and throws
// std::invalid_argument for a bad view (null data, rows shorter than the width) or filter.
namespace quill {

// Area coverage of the inclusive span left..right, top..bottom of src, drawn into the 24-bit dst
// at dst's size: each target pixel is grey 255 * (white area / area) of its footprint, rounded
// half up. Meant for reductions (mixed areas become grey levels) but exact for any size. A span
// reaching outside src throws std::out_of_range; an empty span (right < left) does nothing.
void subResample1BitFiltered(const ConstImageView& src, int left, int top, int right, int bottom,
                             const ImageView& dst);

// Resamples the whole 1-bit src to the 1-bit dst's size. Each target pixel's footprint covers the
// source pixels it overlaps by a positive area. ProjectBW keeps black: the target is black when any
// covered source pixel is black. ProjectWB keeps white likewise. None and Nearest copy one source
// bit, picked as resample picks its pixel. Every other filter takes the area average and makes the
// target white when at least half of its footprint is white. Bits past the width in the last byte
// of a target row are written as 0.
void resample1Bit(const ConstImageView& src, const ImageView& dst, Resampling filter);

// Resamples the whole 1-bit src (black 0, white 255) into the 24-bit dst with the filter, exactly
// as resample does a grey picture; the result's three channels are equal.
void resample1BitToRgb24(const ConstImageView& src, const ImageView& dst, Resampling filter);

} // namespace quill
