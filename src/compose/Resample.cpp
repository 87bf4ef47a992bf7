/*
 * Resizes pictures of one byte per channel, with 1 or 3 channels, by a chosen filter. resample
 * checks the channel count, the filter and both views, then returns if either picture is empty.
 * Otherwise resampleChannels copies rows when the sizes match. When they differ, it builds one
 * axis table per direction and splits the output rows into bands, each filtered with its own slice
 * of the vertical table. resampleAlpha resamples a single channel, with some filters replaced by
 * Linear.
 */
#include "compose/Resample.h"

#include "compose/ResampleTable.h"
#include "compose/SeparableResampler.h"
#include "pixels/ParallelBands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quill {

namespace detail {

// An empty view passes whatever its data pointer and stride are; only a non-empty one must have
// pixels and long enough rows.
void checkView(const ConstImageView& view, std::ptrdiff_t rowBytes, const char* what)
{
    if (isEmpty(view))
        return;
    if (view.data == nullptr)
        throw std::invalid_argument(std::string("resampling: the ") + what + " picture has no pixels");
    // The stride's sign is ignored, so rows may run upward in memory as long as each step covers a
    // row.
    if (std::abs(view.stride) < rowBytes)
        throw std::invalid_argument(std::string("resampling: the ") + what +
                                    " picture's rows are shorter than its width");
}

} // namespace detail

namespace {

template <int Channels>
void resampleChannels(const ConstImageView& src, const ImageView& dst, Resampling filter)
{
    if (src.width == dst.width && src.height == dst.height) {
        const std::size_t rowBytes = std::size_t(src.width) * Channels;
        for (int y = 0; y < src.height; ++y)
            std::memcpy(dst.row(y), src.row(y), rowBytes);
        return;
    }
    const AxisTable h = buildAxisTable(filter, src.width, dst.width);
    const AxisTable v = buildAxisTable(filter, src.height, dst.height);
    // Tells the separable resampler whether the vertical pass reduces the row count.
    const bool heightShrinks = v.size < v.sourceSize;
    // Output rows are computed on their own, so bands of them run on every core; a band is kept
    // large enough that the rows it filters twice at its edges stay a small share.
    const int rowBytes = dst.width * Channels;
    // For a 1000-pixel, 3-channel target, rowBytes is 3000 and 131072 / 3000 gives 43 rows per
    // band at least; narrow rows still get 16.
    const int minBandRows = std::max(16, (1 << 17) / std::max(1, rowBytes));
    forEachBand(dst.height, minBandRows, [&](int firstRow, int endRow) {
        const AxisTable band = sliceAxisTable(v, firstRow, endRow);
        detail::ViewRows source{src.data, src.stride};
        detail::ViewSink sink{dst.row(firstRow), dst.stride};
        detail::resampleSeparable<Channels>(source, h, band, sink, heightShrinks);
    });
}

} // namespace

void resample(const ConstImageView& src, int channels, const ImageView& dst, Resampling filter)
{
    if (channels != 1 && channels != 3)
        throw std::invalid_argument("resampling: pictures must have 1 or 3 channels, not " +
                                    std::to_string(channels));
    // Any value past ProjectWB is rejected, so the filter enum must end there.
    if (std::uint8_t(filter) > std::uint8_t(Resampling::ProjectWB))
        throw std::invalid_argument("resampling: unknown filter " + std::to_string(int(filter)));
    detail::checkView(src, std::ptrdiff_t(src.width) * channels, "source");
    detail::checkView(dst, std::ptrdiff_t(dst.width) * channels, "target");
    if (detail::isEmpty(src) || detail::isEmpty(dst))
        return;
    if (channels == 3)
        resampleChannels<3>(src, dst, filter);
    else
        resampleChannels<1>(src, dst, filter);
}

void resampleAlpha(const ConstImageView& src, const ImageView& dst, Resampling filter)
{
    // These filters are not used on alpha; Linear is used instead, and every other filter is kept.
    switch (filter) {
    case Resampling::FastLinear:
    case Resampling::Bilinear:
    case Resampling::Bicubic:
    case Resampling::ProjectBW:
    case Resampling::ProjectWB:
        filter = Resampling::Linear;
        break;
    default:
        break;
    }
    resample(src, 1, dst, filter);
}

} // namespace quill
