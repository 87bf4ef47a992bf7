// The HSV and HSL shifts against the same shifts computed with OpenCV's conversions, which they
// replaced and must match byte for byte: every 24-bit colour (a sample of them under the
// sanitizers), laid out so that each one passes both through the bulk of a row and through its
// last width % 8 pixels, which OpenCV rounds another way.

#include "filters/ColorShift.h"
#include "filters/CylinderRows.h"
#include "pixels/ParallelBands.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint32_t colorStep = 61; // about 275 000 colours, prime to every channel's period
#else
constexpr std::uint32_t colorStep = 1;
#endif

// Blue, green, red of colour number `n` (blue in the low byte).
std::vector<std::uint32_t> colorsToTry()
{
    std::vector<std::uint32_t> colors;
    for (std::uint32_t n = 0; n < (1u << 24); n += colorStep)
        colors.push_back(n);
    if (colorStep > 1)
        for (std::uint32_t grey = 0; grey < 256; ++grey)
            colors.push_back(grey * 0x010101u);
    return colors;
}

// The colours in reading order in a picture `width` pixels wide, the last row filled with black.
cv::Mat pictureOf(const std::vector<std::uint32_t>& colors, int width)
{
    const int rows = int((colors.size() + width - 1) / width);
    cv::Mat picture(rows, width, CV_8UC3, cv::Scalar::all(0));
    for (std::size_t i = 0; i < colors.size(); ++i) {
        std::uint8_t* pixel = picture.ptr(int(i / width)) + 3 * (i % width);
        for (int c = 0; c < 3; ++c)
            pixel[c] = std::uint8_t(colors[i] >> (8 * c));
    }
    return picture;
}

// The first pixel that differs, as "(x, y): got [b, g, r], want [b, g, r]".
std::string firstDifference(const cv::Mat& got, const cv::Mat& want)
{
    for (int y = 0; y < got.rows; ++y)
        for (int x = 0; x < got.cols; ++x) {
            const auto g = got.at<cv::Vec3b>(y, x), w = want.at<cv::Vec3b>(y, x);
            if (g != w) {
                std::ostringstream text;
                text << "(" << x << ", " << y << "): got " << cv::Vec3i(g) << ", want " << cv::Vec3i(w);
                return text.str();
            }
        }
    return "none";
}

struct ShiftCase {
    std::string name;
    CylinderModel model;
    int hue, saturation, third; // the dialog's settings: degrees and percent

    void shift(const cv::Mat& in, cv::Mat& out) const
    {
        if (model == CylinderModel::Hsv)
            shiftHsv(in, out, HsvShift{hue, saturation, third});
        else
            shiftHsl(in, out, HslShift{hue, saturation, third});
    }

    void reference(const cv::Mat& in, cv::Mat& out) const
    {
        if (model == CylinderModel::Hsv)
            shiftHsvWithOpenCv(in, out, HsvShift{hue, saturation, third});
        else
            shiftHslWithOpenCv(in, out, HslShift{hue, saturation, third});
    }

    // One instruction set's rows, row by row on this thread.
    void shiftRows(const cv::Mat& in, cv::Mat& out, VectorInstructions instructions) const
    {
        const CylinderShift settings{float(hue), float(saturation) / 100.0f, float(third) / 100.0f};
        const CylinderRow row = cylinderRowFor(model, settings, instructions);
        out.create(in.size(), in.type());
        for (int y = 0; y < in.rows; ++y)
            row(in.ptr(y), out.ptr(y), in.cols, settings);
    }
};

void PrintTo(const ShiftCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<ShiftCase> shiftCases()
{
    constexpr CylinderModel hsv = CylinderModel::Hsv, hls = CylinderModel::Hls;
    return {
        {"HsvNone", hsv, 0, 0, 0},
        {"HsvDefault", hsv, 30, 10, -10},
        {"HsvHueOnly", hsv, -7, 0, 0},
        {"HsvExtremes", hsv, 180, 100, -100},
        {"HsvNegativeExtremes", hsv, -180, -100, 100},
        {"HsvFar", hsv, -150, -60, 75},
        {"HslNone", hls, 0, 0, 0},
        {"HslDefault", hls, 30, 10, -10},
        {"HslHueOnly", hls, -7, 0, 0},
        {"HslExtremes", hls, 180, 100, -100},
        {"HslNegativeExtremes", hls, -180, -100, 100},
        {"HslFar", hls, -150, 80, -45},
    };
}

class ColorShiftMatchesOpenCv : public testing::TestWithParam<ShiftCase> {
  protected:
    void SetUp() override
    {
        if (!cylinderRowsMatchOpenCv())
            GTEST_SKIP() << "This processor takes OpenCV's own path";
    }
};

// The public shift (banded over the threads, the widest rows there are) and each instruction
// set's rows on their own.
TEST_P(ColorShiftMatchesOpenCv, OnEveryColour)
{
    static const std::vector<std::uint32_t> colors = colorsToTry();
    const ShiftCase& c = GetParam();
    // 4099 = 512 * 8 + 3: mostly the bulk of a row; 7: only the rest of a row.
    for (const int width : {4099, 7}) {
        const cv::Mat source = pictureOf(colors, width);
        cv::Mat got, want;
        c.reference(source, want);
        c.shift(source, got);
        ASSERT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << "width " << width << ", first at " << firstDifference(got, want);
        for (const auto instructions : {VectorInstructions::Avx2, VectorInstructions::Avx512}) {
            if (!hasVectorInstructions(instructions))
                continue;
            c.shiftRows(source, got, instructions);
            ASSERT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << "width " << width << ", instructions "
                                                                << int(instructions) << ", first at "
                                                                << firstDifference(got, want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shifts, ColorShiftMatchesOpenCv, testing::ValuesIn(shiftCases()),
                         [](const testing::TestParamInfo<ShiftCase>& info) { return info.param.name; });

// A view into a larger picture (rows apart in memory, odd size) on one and two threads, and into
// a target that is itself a view, which must be written in place.
TEST(ColorShift, ViewsAndThreadsGiveTheSameBytes)
{
    if (!cylinderRowsMatchOpenCv())
        GTEST_SKIP() << "This processor takes OpenCV's own path";
    cv::Mat noise(240, 333, CV_8UC3);
    cv::RNG(5).fill(noise, cv::RNG::UNIFORM, 0, 256);
    const cv::Mat source = noise(cv::Rect(3, 5, 301, 229));
    for (const ShiftCase& c : shiftCases()) {
        cv::Mat want;
        c.reference(source, want);
        for (const int threads : {1, 2}) {
            const ScopedThreadCount count(threads);
            cv::Mat canvas(240, 333, CV_8UC3, cv::Scalar::all(7));
            cv::Mat view = canvas(cv::Rect(11, 2, 301, 229));
            const std::uint8_t* const viewData = view.data;
            c.shift(source, view);
            EXPECT_EQ(view.data, viewData) << c.name;
            EXPECT_EQ(cv::norm(view, want, cv::NORM_INF), 0.0) << c.name << " on " << threads << " thread(s)";
            EXPECT_EQ(canvas.at<cv::Vec3b>(0, 0), cv::Vec3b(7, 7, 7)) << c.name << ": wrote outside the view";
        }
    }
}

TEST(ColorShift, RefusesPicturesWithoutThreeChannels)
{
    for (const int type : {CV_8UC1, CV_8UC4, CV_16UC3}) {
        const cv::Mat source(4, 9, type, cv::Scalar::all(1));
        cv::Mat target;
        EXPECT_THROW(shiftHsv(source, target, HsvShift{10, 0, 0}), std::invalid_argument) << type;
        EXPECT_THROW(shiftHsl(source, target, HslShift{10, 0, 0}), std::invalid_argument) << type;
    }
}

} // namespace
} // namespace quill
