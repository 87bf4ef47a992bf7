/*
 * Tests the byte resampler for one- and three-channel pictures and the 1-bit resampler. Outputs
 * are checked against hand-computed rows, direct double-precision sums, per-plane runs and
 * single-thread runs. Every test picture is a Picture whose rows end in sentinel-filled padding,
 * so a test can check that no write went past the used bytes of a row. The parameterised suite
 * runs the filter-independent properties once per entry of allFilters; the plain tests cover
 * particular filters, argument checks and the 1-bit entry points. The helpers bits and text
 * convert between text rows and packed 1-bit rows, leftmost pixel in the most significant bit, set
 * bit meaning white.
 */
#include "compose/Resample.h"
#include "compose/Resample1Bit.h"
#include "pixels/ParallelBands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill {
namespace {

// A picture with padding after each row, filled with a sentinel, so writes past the width show.
constexpr std::uint8_t sentinel = 0xA5;
// Bytes added after the used bytes of every row; paddingIntact inspects exactly these.
constexpr int padding = 5;

// Owns the pixel buffer that its views point into, so a view must not outlive its Picture.
struct Picture {
    int width;
    int height;
    int channels; // 0 for 1-bit
    std::ptrdiff_t stride;
    std::vector<std::uint8_t> bytes;

    Picture(int w, int h, int c)
        : width(w), height(h), channels(c),
          stride((c == 0 ? (std::ptrdiff_t(w) + 7) / 8 : std::ptrdiff_t(w) * c) + padding),
          bytes(std::size_t(stride) * std::size_t(std::max(h, 0)), sentinel)
    {
    }

    // Views take the data pointer, stride, width and height in that order, the same order
    // ConstImageView is built with in BadArgumentsThrow.
    ImageView view() { return {bytes.data(), stride, width, height}; }
    ConstImageView cview() const { return {bytes.data(), stride, width, height}; }
    std::uint8_t* row(int y) { return bytes.data() + std::ptrdiff_t(y) * stride; }
    // Meant for byte pictures: with channels 0 every x maps to the same byte, so 1-bit pictures
    // are read through text instead.
    std::uint8_t& at(int x, int y, int c = 0) { return row(y)[std::ptrdiff_t(x) * channels + c]; }

    bool paddingIntact() const
    {
        // The padding region starts at the first byte past the used bytes and runs to the stride.
        const std::ptrdiff_t used = stride - padding;
        for (int y = 0; y < height; ++y)
            for (std::ptrdiff_t i = used; i < stride; ++i)
                if (bytes[std::size_t(y * stride + i)] != sentinel)
                    return false;
        return true;
    }
};

// Fills only the used bytes of each row, so the padding keeps the sentinel; mt19937 is
// deterministic, so a given seed always yields the same picture.
Picture randomPicture(int w, int h, int c, unsigned seed)
{
    Picture p(w, h, c);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * c; ++i)
            p.row(y)[i] = std::uint8_t(rng() & 0xFF);
    return p;
}

// 1-bit picture from text rows: '#' black, anything else white.
Picture bits(const std::vector<std::string>& rows)
{
    // The width is taken from the first text row; every row must be at least that long.
    Picture p(int(rows[0].size()), int(rows.size()), 0);
    for (int y = 0; y < p.height; ++y) {
        // Clears the used bytes first because the constructor filled them with the sentinel;
        // afterwards only white pixels set bits and the unused low bits of the last byte stay
        // zero.
        std::fill_n(p.row(y), (p.width + 7) / 8, std::uint8_t(0));
        for (int x = 0; x < p.width; ++x)
            if (rows[std::size_t(y)][std::size_t(x)] != '#')
                p.row(y)[x >> 3] |= std::uint8_t(0x80u >> (x & 7));
    }
    return p;
}

// Inverse of bits: a set bit prints '.', a clear bit '#'. Only the first width bits are read, so
// unused bits never show here.
std::vector<std::string> text(const Picture& p)
{
    std::vector<std::string> rows;
    for (int y = 0; y < p.height; ++y) {
        std::string r;
        for (int x = 0; x < p.width; ++x)
            r += ((p.bytes[std::size_t(y * p.stride + (x >> 3))] >> (7 - (x & 7))) & 1) ? '.' : '#';
        rows.push_back(r);
    }
    return rows;
}

// Reads channel 0 of one row as ints, so a mismatch prints numbers rather than characters.
std::vector<int> greyRow(Picture& p, int y)
{
    std::vector<int> out;
    for (int x = 0; x < p.width; ++x)
        out.push_back(p.at(x, y, 0));
    return out;
}

// All fourteen filters; BadArgumentsThrow expects the value Resampling(14) to be rejected.
constexpr Resampling allFilters[] = {
    Resampling::None,      Resampling::Triangle,   Resampling::Hermite,  Resampling::Bell,
    Resampling::BSpline,   Resampling::Lanczos3,   Resampling::Mitchell, Resampling::Nearest,
    Resampling::Linear,    Resampling::FastLinear, Resampling::Bilinear, Resampling::Bicubic,
    Resampling::ProjectBW, Resampling::ProjectWB,
};

struct SizeCase {
    int sw, sh, dw, dh;
};
// Sizes that enlarge one axis while shrinking the other, grow a single pixel, shrink to a single
// pixel, and reduce exactly by 3.
constexpr SizeCase sizeCases[] = {
    {47, 33, 101, 7}, {101, 7, 47, 33}, {47, 33, 13, 90}, {1, 1, 5, 3}, {200, 3, 1, 1}, {9, 9, 3, 3},
};

class EveryFilter : public ::testing::TestWithParam<Resampling> {};

// Kernel weights that sum to one must reproduce a constant exactly; 0 and 255 catch any overshoot
// left unclamped at the ends of the range. One-channel pictures use the middle colour, 137.
TEST_P(EveryFilter, ConstantPictureStaysConstant)
{
    const std::uint8_t colour[3] = {0, 137, 255}; // the clamping ends included
    for (const SizeCase& s : sizeCases) {
        for (int channels : {1, 3}) {
            Picture src(s.sw, s.sh, channels);
            for (int y = 0; y < s.sh; ++y)
                for (int x = 0; x < s.sw; ++x)
                    for (int c = 0; c < channels; ++c)
                        src.at(x, y, c) = colour[channels == 3 ? c : 1];
            Picture dst(s.dw, s.dh, channels);
            resample(src.cview(), channels, dst.view(), GetParam());
            SCOPED_TRACE(std::to_string(s.sw) + "x" + std::to_string(s.sh) + " -> " + std::to_string(s.dw) +
                         "x" + std::to_string(s.dh) + ", channels " + std::to_string(channels));
            for (int y = 0; y < s.dh; ++y)
                for (int x = 0; x < s.dw; ++x)
                    for (int c = 0; c < channels; ++c)
                        ASSERT_EQ(dst.at(x, y, c), colour[channels == 3 ? c : 1]) << "at " << x << "," << y;
            EXPECT_TRUE(dst.paddingIntact());
        }
    }
}

// The equal-size case must be a byte-exact copy under every filter, so no rounding may creep in.
// Only the used bytes of each row are compared.
TEST_P(EveryFilter, EqualSizesCopyExactly)
{
    const Picture src = randomPicture(47, 33, 3, 7);
    Picture dst(47, 33, 3);
    resample(src.cview(), 3, dst.view(), GetParam());
    for (int y = 0; y < 33; ++y)
        ASSERT_TRUE(std::equal(src.bytes.begin() + y * src.stride,
                               src.bytes.begin() + y * src.stride + 47 * 3,
                               dst.bytes.begin() + y * dst.stride));
}

// A BGR picture resampled whole equals its three planes resampled one by one.
TEST_P(EveryFilter, ChannelsAreResampledIndependently)
{
    // Source channels are interleaved, so channel c of pixel x sits at byte x * 3 + c; each plane
    // is extracted into a one-channel picture and resampled alone.
    const Picture src = randomPicture(29, 17, 3, 11);
    for (const SizeCase& s : {SizeCase{29, 17, 61, 40}, SizeCase{29, 17, 10, 6}}) {
        Picture dst(s.dw, s.dh, 3);
        resample(src.cview(), 3, dst.view(), GetParam());
        for (int c = 0; c < 3; ++c) {
            Picture plane(29, 17, 1);
            for (int y = 0; y < 17; ++y)
                for (int x = 0; x < 29; ++x)
                    plane.at(x, y) = src.bytes[std::size_t(y * src.stride + x * 3 + c)];
            Picture planeOut(s.dw, s.dh, 1);
            resample(plane.cview(), 1, planeOut.view(), GetParam());
            for (int y = 0; y < s.dh; ++y)
                for (int x = 0; x < s.dw; ++x)
                    ASSERT_EQ(dst.at(x, y, c), planeOut.at(x, y))
                        << "channel " << c << " at " << x << "," << y;
        }
    }
}

// Wide pictures are resampled in bands of output rows on several threads; every band must give
// the bytes the whole picture gives on one thread (growing, shrinking, and a width-only change).
TEST_P(EveryFilter, BandsOnSeveralThreadsGiveTheSameBytes)
{
    // Growing, shrinking both axes, and changing only the width, each wide enough to be split into
    // bands.
    for (const SizeCase& s : {SizeCase{1200, 30, 4400, 120}, SizeCase{4800, 250, 4400, 70},
                              SizeCase{4400, 64, 2300, 64}}) {
        for (int channels : {1, 3}) {
            const Picture src = randomPicture(s.sw, s.sh, channels, 5);
            Picture alone(s.dw, s.dh, channels), banded(s.dw, s.dh, channels);
            {
                // Each ScopedThreadCount is confined to its block around a single resample call,
                // so the two calls run under different counts.
                ScopedThreadCount one(1);
                resample(src.cview(), channels, alone.view(), GetParam());
            }
            {
                ScopedThreadCount three(3);
                resample(src.cview(), channels, banded.view(), GetParam());
            }
            // The whole buffers are compared, padding included, so a band writing outside its rows
            // also fails.
            EXPECT_TRUE(alone.bytes == banded.bytes) << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh
                                                     << ", channels " << channels;
        }
    }
}

// Test names are "Filter" followed by the filter's integer value.
INSTANTIATE_TEST_SUITE_P(Resample, EveryFilter, ::testing::ValuesIn(allFilters),
                         [](const auto& info) { return "Filter" + std::to_string(int(info.param)); });

struct RowCase {
    Resampling filter;
    std::vector<int> src;
    std::vector<int> expected;
};

// Hand-computed one-row cases. Output centres sit at (i + 1/2) * src / dst, source centres at j + 1/2.
TEST(Resample, OneRowByHand)
{
    // Worked case for None against Nearest, 2 to 3: None reads source floor(i * 2 / 3) = 0, 0, 1,
    // while Nearest reads floor((i + 1/2) * 2 / 3) = 0, 1, 1.
    const RowCase cases[] = {
        // 2 -> 3 linear: centres 1/3, 1, 5/3: the middle one is halfway, 127.5 rounds up.
        {Resampling::Linear, {0, 255}, {0, 128, 255}},
        {Resampling::Linear, {10, 250}, {10, 130, 250}},
        // 2 -> 4 linear: centres 1/4, 3/4, 5/4, 7/4: 63.75 and 191.25.
        {Resampling::Linear, {0, 255}, {0, 64, 191, 255}},
        {Resampling::FastLinear, {0, 255}, {0, 64, 191, 255}},
        // Catmull-Rom at the halfway point of two samples (the outer taps fall outside).
        {Resampling::Bicubic, {0, 255}, {0, 128, 255}},
        // Nearest takes the pixel under the centre; None stretches from the left edge.
        {Resampling::Nearest, {10, 20}, {10, 20, 20}},
        {Resampling::None, {10, 20}, {10, 10, 20}},
        // Triangle widened by 3 on a reduction: weights 1/3, 2/3, 1, 2/3, 1/3 around the centre.
        {Resampling::Triangle, {0, 0, 0, 0, 90, 0, 0, 0, 0}, {0, 30, 0}},
        {Resampling::Linear, {0, 0, 0, 0, 90, 0, 0, 0, 0}, {0, 90, 0}},
    };
    // Every case is a single-row, single-channel picture sized from its vectors.
    for (const RowCase& c : cases) {
        Picture src(int(c.src.size()), 1, 1);
        for (std::size_t i = 0; i < c.src.size(); ++i)
            src.at(int(i), 0) = std::uint8_t(c.src[i]);
        Picture dst(int(c.expected.size()), 1, 1);
        resample(src.cview(), 1, dst.view(), c.filter);
        EXPECT_EQ(greyRow(dst, 0), c.expected)
            << "filter " << int(c.filter) << ", " << c.src.size() << " -> " << c.expected.size();
    }
}

// Reference: the direct two-dimensional sum in doubles, with the same centres and edge rule.
double triangleKernel(double x)
{
    return std::max(0.0, 1.0 - std::abs(x));
}
double lanczos3Kernel(double x)
{
    auto sinc = [](double t) {
        return t == 0.0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
    };
    return std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// Weights for target i. The kernel is widened by the reduction factor (never narrowed on
// enlargement) and clipped to the picture. The clipped taps are renormalised to sum to one, which
// is the edge rule. Example: 31 to 8 gives scale 3.875; target 0 has centre 1.9375, so first = 0
// and last = ceil(5.8125) = 6. The index of the first tap is returned through first.
std::vector<double> referenceWeights(double (*kernel)(double), double support, int src, int dst, int i,
                                     int& first)
{
    const double scale = double(src) / dst;
    const double widen = std::max(scale, 1.0);
    const double centre = (i + 0.5) * scale;
    first = std::max(0, int(std::floor(centre - support * widen)));
    const int last = std::min(src - 1, int(std::ceil(centre + support * widen)));
    std::vector<double> w;
    double sum = 0.0;
    for (int j = first; j <= last; ++j) {
        w.push_back(kernel((j + 0.5 - centre) / widen));
        sum += w.back();
    }
    for (double& v : w)
        v /= sum;
    return w;
}

// The tolerance of one unit allows for the fixed-point rounding of the resampler.
TEST(Resample, KernelFiltersMatchADirectSumInDoubles)
{
    struct KernelCase {
        Resampling filter;
        double (*kernel)(double);
        double support;
    };
    const Picture src = randomPicture(31, 23, 1, 3);
    for (const KernelCase& k : {KernelCase{Resampling::Triangle, triangleKernel, 1.0},
                                KernelCase{Resampling::Lanczos3, lanczos3Kernel, 3.0}}) {
        for (const SizeCase& s : {SizeCase{31, 23, 70, 9}, SizeCase{31, 23, 8, 50}}) {
            Picture dst(s.dw, s.dh, 1);
            resample(src.cview(), 1, dst.view(), k.filter);
            for (int y = 0; y < s.dh; ++y) {
                int fy = 0;
                const std::vector<double> wy = referenceWeights(k.kernel, k.support, s.sh, s.dh, y, fy);
                for (int x = 0; x < s.dw; ++x) {
                    int fx = 0;
                    const std::vector<double> wx = referenceWeights(k.kernel, k.support, s.sw, s.dw, x, fx);
                    double sum = 0.0;
                    for (std::size_t j = 0; j < wy.size(); ++j)
                        for (std::size_t i = 0; i < wx.size(); ++i)
                            sum += wy[j] * wx[i] *
                                   src.bytes[std::size_t((fy + int(j)) * src.stride + fx + int(i))];
                    // Lanczos3 has negative lobes and can overshoot the byte range, so the
                    // reference is clamped the way the output must be.
                    const double expected = std::clamp(sum, 0.0, 255.0);
                    ASSERT_NEAR(dst.at(x, y), expected, 1.0) << "filter " << int(k.filter) << " " << s.dw
                                                             << "x" << s.dh << " at " << x << "," << y;
                }
            }
        }
    }
}

// A one-pixel checkerboard reduced by 3: the widened triangle averages it to grey (129 and 126 in
// alternation, 41/81 and 40/81 of white), while unwidened linear interpolation only point-samples it.
TEST(Resample, TriangleReductionOfACheckerboardGivesTheMeanGrey)
{
    // Reduced 48 to 16, the one-dimensional triangle weights are 1, 2, 3, 2, 1 out of 9 around
    // each centre. Even offsets carry 5 of them and odd offsets 4, giving 25 + 16 = 41 against 2 *
    // 5 * 4 = 40 out of 81 in two dimensions.
    Picture src(48, 48, 3);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            for (int c = 0; c < 3; ++c)
                src.at(x, y, c) = ((x + y) & 1) ? 255 : 0;
    Picture dst(16, 16, 3);
    resample(src.cview(), 3, dst.view(), Resampling::Triangle);
    double sum = 0.0;
    int n = 0;
    // Only interior targets are checked, where no tap is clipped; there half the targets give 129
    // and half 126, so the mean is exactly 127.5.
    for (int y = 1; y < 15; ++y)
        for (int x = 1; x < 15; ++x) {
            const int v = dst.at(x, y, 1);
            ASSERT_TRUE(v == 126 || v == 129) << v << " at " << x << "," << y;
            sum += v;
            ++n;
        }
    EXPECT_DOUBLE_EQ(sum / n, 127.5);

    // Each target centre 3k + 1.5 sits on the centre of source 3k + 1, so linear interpolation
    // returns a source value unchanged.
    resample(src.cview(), 3, dst.view(), Resampling::Linear);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_TRUE(dst.at(x, y, 0) == 0 || dst.at(x, y, 0) == 255);
}

TEST(Resample, AlphaUsesLinearInterpolationForTheSmoothingFilters)
{
    Picture alpha(9, 5, 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            alpha.at(x, y) = x < 4 ? 0 : 255; // a hard edge: Catmull-Rom would ring on it
    for (Resampling filter : allFilters) {
        // resampleAlpha must match plain resampling with Linear for these five filters and with
        // the filter itself for all others.
        const bool linear = filter == Resampling::FastLinear || filter == Resampling::Bilinear ||
                            filter == Resampling::Bicubic || filter == Resampling::ProjectBW ||
                            filter == Resampling::ProjectWB;
        Picture viaAlpha(20, 3, 1);
        Picture expected(20, 3, 1);
        resampleAlpha(alpha.cview(), viaAlpha.view(), filter);
        resample(alpha.cview(), 1, expected.view(), linear ? Resampling::Linear : filter);
        EXPECT_EQ(viaAlpha.bytes, expected.bytes) << "filter " << int(filter);
    }
}

// A reduction by 150000: 225000 vertical taps, each weight far below one fixed-point unit.
TEST(Resample, HugeVerticalReductionMatchesADirectSum)
{
    // 300000 single-byte rows of 64 pixels plus padding. The value steps by one every 2000 rows,
    // so the expected result is a genuine weighted mean rather than a constant.
    Picture src(64, 300000, 1);
    for (int y = 0; y < src.height; ++y)
        std::fill_n(src.row(y), 64, std::uint8_t(50 + y / 2000));
    Picture dst(64, 2, 1);
    resample(src.cview(), 1, dst.view(), Resampling::Triangle);
    for (int y = 0; y < 2; ++y) {
        int first = 0;
        // Target 0 centres at 75000 with a footprint of 150000 on each side, clipped at row 0 to
        // 225000 taps, all renormalised like the resampler's.
        const std::vector<double> w = referenceWeights(triangleKernel, 1.0, src.height, 2, y, first);
        double expected = 0.0;
        for (std::size_t j = 0; j < w.size(); ++j)
            expected += w[j] * (50 + (first + int(j)) / 2000);
        for (int x = 0; x < 64; ++x)
            ASSERT_NEAR(dst.at(x, y), expected, 1.0) << "row " << y;
    }
}

// A zero or negative width or height on either side must neither throw nor write anything, for
// both the byte and the 1-bit-to-RGB entry points.
TEST(Resample, DegenerateSizesDoNothing)
{
    const Picture src = randomPicture(4, 4, 3, 1);
    for (const SizeCase& s :
         {SizeCase{4, 4, 0, 3}, SizeCase{4, 4, 3, -1}, SizeCase{0, 4, 3, 3}, SizeCase{4, -7, 3, 3}}) {
        // The buffer has at least one pixel so the view is valid; the degenerate sizes are written
        // into the views afterwards.
        Picture out(std::max(s.dw, 1), std::max(s.dh, 1), 3);
        const std::vector<std::uint8_t> before = out.bytes;
        ImageView dst = out.view();
        dst.width = s.dw;
        dst.height = s.dh;
        ConstImageView in = src.cview();
        in.width = s.sw;
        in.height = s.sh;
        EXPECT_NO_THROW(resample(in, 3, dst, Resampling::Lanczos3));
        EXPECT_NO_THROW(resample1BitToRgb24(in, dst, Resampling::Lanczos3));
        EXPECT_EQ(out.bytes, before);
    }
}

// Each call breaks exactly one argument: four channels, an out-of-range filter, a stride one byte
// short of width * 3, a null data pointer (stride 12 is correct for 4 pixels of 3 bytes), and an
// out-of-range 1-bit filter.
TEST(Resample, BadArgumentsThrow)
{
    Picture src = randomPicture(4, 4, 3, 1);
    Picture dst(8, 8, 3);
    EXPECT_THROW(resample(src.cview(), 4, dst.view(), Resampling::Linear), std::invalid_argument);
    EXPECT_THROW(resample(src.cview(), 3, dst.view(), Resampling(14)), std::invalid_argument);
    ImageView shortRows = dst.view();
    shortRows.stride = 8 * 3 - 1;
    EXPECT_THROW(resample(src.cview(), 3, shortRows, Resampling::Linear), std::invalid_argument);
    EXPECT_THROW(resample(ConstImageView(nullptr, 12, 4, 4), 3, dst.view(), Resampling::Linear),
                 std::invalid_argument);
    EXPECT_THROW(resample1Bit(src.cview(), dst.view(), Resampling(200)), std::invalid_argument);
}

// 1-bit pictures.

struct ProjectCase {
    Resampling filter;
    std::vector<std::string> src;
    std::vector<std::string> expected;
};

// ProjectBW lets any black source pixel in a target's footprint win, ProjectWB any white one; the
// other filters threshold the white area at one half.
TEST(Resample1Bit, ProjectionsAndThreshold)
{
    // Reduced 6 to 2, the odd pixel at column 4, row 3 falls in target column 1, row 1.
    const std::vector<std::string> oneBlack = {"......", "......", "......", "....#.", "......", "......"};
    const std::vector<std::string> oneWhite = {"######", "######", "######", "####.#", "######", "######"};
    const ProjectCase cases[] = {
        // A single black pixel survives a reduction by 3 under ProjectBW, a white one under ProjectWB.
        {Resampling::ProjectBW, oneBlack, {"..", ".#"}},
        {Resampling::ProjectWB, oneWhite, {"##", "#."}},
        // The opposite projection and the area threshold drop it.
        {Resampling::ProjectWB, oneBlack, {"..", ".."}},
        {Resampling::ProjectBW, oneWhite, {"##", "##"}},
        {Resampling::Triangle, oneBlack, {"..", ".."}},
        // Threshold at half white: 2 of 4 white is white, 1 of 4 is black.
        {Resampling::Lanczos3, {"#..#", "#.##"}, {".#"}},
        // Enlarging 2 -> 3: the middle target straddles both sources.
        {Resampling::ProjectBW, {"#."}, {"##."}},
        {Resampling::ProjectWB, {"#."}, {"#.."}},
        // Non-integer reduction 5 -> 2: target 0 covers sources 0..2, target 1 covers 2..4.
        {Resampling::ProjectBW, {"..#.."}, {"##"}},
        {Resampling::ProjectBW, {".#..."}, {"#."}},
        // None stretches from the left edge (sources 0, 0, 1); Nearest samples centres (0, 1, 1).
        {Resampling::None, {"#."}, {"##."}},
        {Resampling::Nearest, {"#."}, {"#.."}},
        // Equal sizes copy.
        {Resampling::ProjectBW, {"#.#.#.#.#"}, {"#.#.#.#.#"}},
    };
    // Targets are 1-bit pictures sized from the expected text; their padding must survive too.
    for (const ProjectCase& c : cases) {
        const Picture src = bits(c.src);
        Picture dst(int(c.expected[0].size()), int(c.expected.size()), 0);
        resample1Bit(src.cview(), dst.view(), c.filter);
        EXPECT_EQ(text(dst), c.expected) << "filter " << int(c.filter) << " on " << c.src[0];
        EXPECT_TRUE(dst.paddingIntact());
    }
}

// Five white pixels fill the top five bits of the single row byte; the low three must come out
// zero, which text alone would not reveal.
TEST(Resample1Bit, UnusedBitsOfATargetRowAreZero)
{
    const Picture src = bits({"..........", ".........."});
    Picture dst(5, 1, 0);
    resample1Bit(src.cview(), dst.view(), Resampling::ProjectWB);
    EXPECT_EQ(dst.bytes[0], 0xF8);
}

TEST(Resample1Bit, SpanCoverageGivesGreyLevels)
{
    // Blocks of 2 x 2 with 0 to 4 white pixels, placed at column 11, row 1 of a black picture so
    // the span starts inside a byte.
    const std::vector<std::string> blocks = {"##.#........", "######.#...."};
    // Black 30 by 4 picture with the blocks pasted into rows 1 and 2 at column 11, which is bit 3
    // of byte 1.
    std::vector<std::string> rows(4, std::string(30, '#'));
    for (int y = 0; y < 2; ++y)
        rows[std::size_t(1 + y)].replace(11, blocks[std::size_t(y)].size(), blocks[std::size_t(y)]);
    const Picture src = bits(rows);
    Picture dst(6, 1, 3);
    // The span arguments act as inclusive left, top, right and bottom bounds: columns 11 to 22
    // make 12 columns for 6 targets, rows 1 to 2 make one target row.
    subResample1BitFiltered(src.cview(), 11, 1, 22, 2, dst.view());
    // 255 * white / 4, rounded half up: 0, 63.75, 127.5, 191.25, 255, 255.
    const int expected[] = {0, 64, 128, 191, 255, 255};
    for (int x = 0; x < 6; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(dst.at(x, 0, c), expected[x]) << "block " << x << " channel " << c;
    EXPECT_TRUE(dst.paddingIntact());

    // Fractional footprints: 3 -> 2 gives each target one whole pixel and half the middle one.
    const Picture wbw = bits({".#."});
    Picture two(2, 1, 3);
    subResample1BitFiltered(wbw.cview(), 0, 0, 2, 0, two.view());
    EXPECT_EQ(two.at(0, 0), 170); // 255 * 1 / 1.5
    EXPECT_EQ(two.at(1, 0), 170);
}

// With inclusive bounds, right 4 and bottom 2 lie past a 4 by 2 picture and left -1 before it;
// right below left is an empty span.
TEST(Resample1Bit, SpanOutsideThePictureThrowsAndAnEmptySpanDoesNothing)
{
    const Picture src = bits({"....", "...."});
    Picture dst(2, 1, 3);
    const std::vector<std::uint8_t> before = dst.bytes;
    EXPECT_THROW(subResample1BitFiltered(src.cview(), 0, 0, 4, 1, dst.view()), std::out_of_range);
    EXPECT_THROW(subResample1BitFiltered(src.cview(), -1, 0, 3, 1, dst.view()), std::out_of_range);
    EXPECT_THROW(subResample1BitFiltered(src.cview(), 0, 0, 3, 2, dst.view()), std::out_of_range);
    subResample1BitFiltered(src.cview(), 3, 0, 2, 1, dst.view());
    // The target is unchanged afterwards, so the checks run before any byte is written.
    EXPECT_EQ(dst.bytes, before);
}

// A black column beside a white one, enlarged 2 to 3 with Linear, must give the grey row 0, 128,
// 255 of OneRowByHand in all three channels of both rows.
TEST(Resample1Bit, ToRgb24FiltersLikeAGreyPicture)
{
    const Picture src = bits({"#.", "#."});
    Picture dst(3, 2, 3);
    resample1BitToRgb24(src.cview(), dst.view(), Resampling::Linear);
    for (int y = 0; y < 2; ++y)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(dst.at(0, y, c), 0);
            EXPECT_EQ(dst.at(1, y, c), 128);
            EXPECT_EQ(dst.at(2, y, c), 255);
        }
}

} // namespace
} // namespace quill
