/*
 * Resamples 1-bit pictures in one of three ways. Projection combines covered rows bitwise, then
 * tests covered columns. Point sampling copies the bit that a stride-1 AxisTable picks. Area
 * averaging unpacks bits into a 0/255 byte row through UnpackedBits and runs the separable engine,
 * whose sink either thresholds back to bits or writes grey BGR. Each public function validates its
 * views before returning early on empty sizes.
 */
#include "compose/Resample1Bit.h"

#include "compose/Resample.h"
#include "compose/ResampleTable.h"
#include "compose/SeparableResampler.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill {

namespace {

// Rounds up to whole bytes: a width of 9 needs 2 bytes.
std::ptrdiff_t bitRowBytes(int width)
{
    return (std::ptrdiff_t(width) + 7) / 8;
}

// The most significant bit is the leftmost pixel: x = 10 reads byte 1 shifted right by 5.
bool bitAt(const std::uint8_t* row, int x)
{
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

void checkFilter(Resampling filter)
{
    if (std::uint8_t(filter) > std::uint8_t(Resampling::ProjectWB))
        throw std::invalid_argument("resampling: unknown filter " + std::to_string(int(filter)));
}

// Unpacks columns left.. of 1-bit rows into bytes, 0 for black and 255 for white.
class UnpackedBits {
  public:
    UnpackedBits(const ConstImageView& src, int left, int top, int width)
        : src_(src), left_(left), top_(top), bytes_(std::size_t(width))
    {
    }

    // Overwrites the one scratch row on every call, so an earlier pointer goes stale. The class
    // has no rowsStayValid member, so the engine takes its accumulating path rather than the fused
    // one that holds several rows at once.
    const std::uint8_t* operator()(int y)
    {
        const std::uint8_t* row = src_.row(top_ + y);
        for (std::size_t i = 0; i < bytes_.size(); ++i)
            bytes_[i] = bitAt(row, left_ + int(i)) ? 255 : 0;
        return bytes_.data();
    }

  private:
    ConstImageView src_;
    int left_;
    int top_;
    std::vector<std::uint8_t> bytes_;
};

// Takes grey rows and writes them to a 24-bit picture as equal B, G and R.
class GreyToBgrSink {
  public:
    explicit GreyToBgrSink(const ImageView& dst) : dst_(dst), grey_(std::size_t(dst.width)) {}

    // Hands out the same buffer for every row; the engine fills it and calls commit before it asks
    // for the next row.
    std::uint8_t* row(int) { return grey_.data(); }

    void commit(int y)
    {
        std::uint8_t* out = dst_.row(y);
        for (std::uint8_t g : grey_) {
            out[0] = out[1] = out[2] = g;
            out += 3;
        }
    }

  private:
    ImageView dst_;
    std::vector<std::uint8_t> grey_;
};

// Takes grey rows and writes them as 1-bit rows: white from 128 up, i.e. at least half white.
class ThresholdSink {
  public:
    explicit ThresholdSink(const ImageView& dst) : dst_(dst), grey_(std::size_t(dst.width)) {}

    std::uint8_t* row(int) { return grey_.data(); }

    void commit(int y)
    {
        std::uint8_t* out = dst_.row(y);
        // Clears the whole row first so that only white bits get set and padding bits past the
        // width stay 0.
        std::fill_n(out, bitRowBytes(dst_.width), std::uint8_t(0));
        for (std::size_t x = 0; x < grey_.size(); ++x)
            if (grey_[x] >= 128)
                out[x >> 3] |= std::uint8_t(0x80u >> (x & 7));
    }

  private:
    ImageView dst_;
    std::vector<std::uint8_t> grey_;
};

// The source pixels whose area target i overlaps by a positive amount: floor(i * s / d) up to
// ceil((i + 1) * s / d) - 1.
struct Covered {
    int first;
    int last;
};

// Uses 64-bit products so i * s cannot overflow. For 5 -> 2, target 0 covers 0..2 and target 1
// covers 2..4, so pixel 2 is shared. For 2 -> 5, target 1 covers pixel 0 alone.
Covered coveredBy(int i, int srcSize, int dstSize)
{
    const std::int64_t s = srcSize;
    const std::int64_t d = dstSize;
    return {int(i * s / d), int(((i + 1) * s + d - 1) / d - 1)};
}

// Projection: rows are combined bitwise (AND keeps black, OR keeps white), then each target
// column tests its covered bits for any pixel of the kept colour.
template <bool KeepBlack> void project(const ConstImageView& src, const ImageView& dst)
{
    const std::ptrdiff_t srcBytes = bitRowBytes(src.width);
    std::vector<std::uint8_t> combined(static_cast<std::size_t>(srcBytes));
    std::vector<Covered> columns(std::size_t(dst.width));
    for (int x = 0; x < dst.width; ++x)
        columns[std::size_t(x)] = coveredBy(x, src.width, dst.width);

    for (int y = 0; y < dst.height; ++y) {
        const Covered rows = coveredBy(y, src.height, dst.height);
        // Starts from the first covered row, so a single covered row passes through unchanged.
        std::copy_n(src.row(rows.first), srcBytes, combined.begin());
        for (int r = rows.first + 1; r <= rows.last; ++r) {
            const std::uint8_t* row = src.row(r);
            for (std::ptrdiff_t i = 0; i < srcBytes; ++i)
                combined[std::size_t(i)] =
                    KeepBlack ? (combined[std::size_t(i)] & row[i]) : (combined[std::size_t(i)] | row[i]);
        }
        std::uint8_t* out = dst.row(y);
        std::fill_n(out, bitRowBytes(dst.width), std::uint8_t(0));
        for (int x = 0; x < dst.width; ++x) {
            const Covered c = columns[std::size_t(x)];
            // KeepBlack: white only if every covered bit is white; else white if any is.
            bool white = KeepBlack;
            // Stops at the first bit of the other colour. Every covered range holds at least one
            // pixel, so the loop reads at least one bit.
            for (int sx = c.first; sx <= c.last && white == KeepBlack; ++sx)
                white = bitAt(combined.data(), sx);
            if (white)
                out[x >> 3] |= std::uint8_t(0x80u >> (x & 7));
        }
    }
}

// None and Nearest: each target bit copies the source bit its tables pick.
void pointSample(const ConstImageView& src, const ImageView& dst, Resampling filter)
{
    const AxisTable h = buildAxisTable(filter, src.width, dst.width);
    const AxisTable v = buildAxisTable(filter, src.height, dst.height);
    for (int y = 0; y < dst.height; ++y) {
        // These tables have stride 1, so first holds the picked source; equal sizes give the
        // identity.
        const std::uint8_t* in = src.row(v.first[std::size_t(y)]);
        std::uint8_t* out = dst.row(y);
        std::fill_n(out, bitRowBytes(dst.width), std::uint8_t(0));
        for (int x = 0; x < dst.width; ++x)
            if (bitAt(in, h.first[std::size_t(x)]))
                out[x >> 3] |= std::uint8_t(0x80u >> (x & 7));
    }
}

} // namespace

void subResample1BitFiltered(const ConstImageView& src, int left, int top, int right, int bottom,
                             const ImageView& dst)
{
    detail::checkView(src, bitRowBytes(src.width), "source");
    detail::checkView(dst, std::ptrdiff_t(dst.width) * 3, "target");
    // An empty span or target returns before the bounds check, so an empty span never throws
    // std::out_of_range.
    if (right < left || bottom < top || detail::isEmpty(dst))
        return;
    if (left < 0 || top < 0 || right >= src.width || bottom >= src.height)
        throw std::out_of_range("resampling: the span " + std::to_string(left) + "," + std::to_string(top) +
                                " to " + std::to_string(right) + "," + std::to_string(bottom) +
                                " lies outside the " + std::to_string(src.width) + " x " +
                                std::to_string(src.height) + " picture");
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    // Tables are built over the span's size, and UnpackedBits adds left and top, so table indexes
    // stay relative to the span.
    const AxisTable h = buildAreaTable(width, dst.width);
    const AxisTable v = buildAreaTable(height, dst.height);
    UnpackedBits source(src, left, top, width);
    GreyToBgrSink sink(dst);
    // Pass order follows whether the span's height shrinks.
    detail::resampleSeparable<1>(source, h, v, sink);
}

void resample1Bit(const ConstImageView& src, const ImageView& dst, Resampling filter)
{
    checkFilter(filter);
    detail::checkView(src, bitRowBytes(src.width), "source");
    detail::checkView(dst, bitRowBytes(dst.width), "target");
    if (detail::isEmpty(src) || detail::isEmpty(dst))
        return;
    if (filter == Resampling::ProjectBW) {
        project<true>(src, dst);
    } else if (filter == Resampling::ProjectWB) {
        project<false>(src, dst);
    } else if (filter == Resampling::None || filter == Resampling::Nearest) {
        pointSample(src, dst, filter);
    } else {
        // Area average thresholded at 128. Halving the width with one white and one black pixel
        // gives 255 * 8192 = 2088960, which becomes 8160 after the first shift. The identity
        // vertical pass then yields 128, so the target is white.
        const AxisTable h = buildAreaTable(src.width, dst.width);
        const AxisTable v = buildAreaTable(src.height, dst.height);
        UnpackedBits source(src, 0, 0, src.width);
        ThresholdSink sink(dst);
        detail::resampleSeparable<1>(source, h, v, sink);
    }
}

void resample1BitToRgb24(const ConstImageView& src, const ImageView& dst, Resampling filter)
{
    checkFilter(filter);
    detail::checkView(src, bitRowBytes(src.width), "source");
    detail::checkView(dst, std::ptrdiff_t(dst.width) * 3, "target");
    if (detail::isEmpty(src) || detail::isEmpty(dst))
        return;
    // Uses the filter's own tables rather than area tables, so grey results match what resample
    // gives for a 0/255 plane.
    const AxisTable h = buildAxisTable(filter, src.width, dst.width);
    const AxisTable v = buildAxisTable(filter, src.height, dst.height);
    UnpackedBits source(src, 0, 0, src.width);
    GreyToBgrSink sink(dst);
    detail::resampleSeparable<1>(source, h, v, sink);
}

} // namespace quill
