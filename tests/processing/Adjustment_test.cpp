// The pixel operations of the preview pages, each checked on small pictures for a property that a
// wrong formula, a wrong channel order or a wrong border would break.

#include "processing/Adjustment.h"

#include "ProcessingSupport_test.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quill {
namespace {

using test::maxDifference;
using test::noise;
using test::noisePlanes;
using test::sameMat;

PicturePlanes applied(const Adjustment& adjustment, const PicturePlanes& source)
{
    PicturePlanes target;
    applyAdjustment(adjustment, source, target);
    return target;
}

cv::Mat appliedColor(const Adjustment& adjustment, const cv::Mat& color)
{
    return applied(adjustment, {color, cv::Mat()}).color;
}

// --- Settings that must give the picture back unchanged, alpha plane included ---------------

struct IdentityCase {
    std::string name;
    Adjustment adjustment;
};

UserFilter oneByOneIdentity()
{
    UserFilter filter;
    filter.size = 1;
    filter.kernel = {1};
    return filter;
}

const IdentityCase identityCases[] = {
    {"ContrastZero", ContrastBrightness{0, 0}},
    {"HsvZero", HsvShift{0, 0, 0}},
    {"HslZero", HslShift{0, 0, 0}},
    {"RgbZero", RgbOffsets{0, 0, 0}},
    {"UserFilterOneByOne", oneByOneIdentity()},
    {"UserFilterIdentityPreset7", filterPreset(FilterPreset::Identity, 7)},
    {"BumpMapNoDepth", BumpMap{135, 45, 0}},
    {"LensWithoutRefraction", Lens{50, 50, 40, 1.0}},
    {"WaveWithoutAmplitude", Wave{0, 60, 30, 45}},
    {"MorphSizeZero", Morphology{MorphOperation::Dilate, 0, MorphShape::Ellipse}},
    {"RotateZero", Rotation{0, true, true, CornerFill::Transparent, 0}},
    {"Rotate360", Rotation{360, true, true, CornerFill::Transparent, 0}},
    {"RotateMinus720NoGrow", Rotation{-720, false, false, CornerFill::Color, 0}},
    {"GammaOne", GammaCorrection{1.0}},
    {"SharpenNoAmount", UnsharpMask{0, 3, 0}},
    {"SharpenThresholdAboveAll", UnsharpMask{300, 3, 256}},
};

class IdentityTest : public testing::TestWithParam<IdentityCase> {};

TEST_P(IdentityTest, GivesThePictureBack)
{
    const PicturePlanes source = noisePlanes();
    PicturePlanes target{cv::Mat(source.color.size(), source.color.type(), cv::Scalar::all(1)),
                         source.alpha.clone()};
    applyAdjustment(GetParam().adjustment, source, target);
    EXPECT_TRUE(sameMat(target.color, source.color));
    EXPECT_TRUE(sameMat(target.alpha, source.alpha));
}

INSTANTIATE_TEST_SUITE_P(Pages, IdentityTest, testing::ValuesIn(identityCases),
                         [](const auto& info) { return info.param.name; });

TEST(Adjustment, PagesAndDefaultsMatch)
{
    for (int value = 1; value < previewPageCount; ++value)
        EXPECT_EQ(pageOf(defaultAdjustment(PreviewPage(value))), PreviewPage(value));
    EXPECT_THROW(defaultAdjustment(PreviewPage::All), std::invalid_argument);
}

TEST(Adjustment, WritesIntoTargetRowsItIsGiven)
{
    // The processor hands in views of a picture's rows: a result elsewhere would be lost.
    const PicturePlanes source = noisePlanes();
    cv::Mat rows(source.color.size(), source.color.type(), cv::Scalar::all(0));
    for (int value = 1; value < previewPageCount; ++value) {
        if (PreviewPage(value) == PreviewPage::Rotate)
            continue;
        PicturePlanes target{rows, source.alpha.clone()};
        const uchar* data = rows.data;
        applyAdjustment(defaultAdjustment(PreviewPage(value)), source, target);
        EXPECT_EQ(target.color.data, data) << "page " << value;
    }
}

// --- Tone curves ------------------------------------------------------------------------------

TEST(ToneCurves, ContrastAndBrightnessFollowTheirFormula)
{
    const cv::Mat grey = (cv::Mat_<uchar>(1, 4) << 0, 100, 128, 255);
    // -100: flat grey (127.5 rounds to even 128); +100 brightness: + 255, clamped.
    EXPECT_TRUE(sameMat(appliedColor(ContrastBrightness{-100, 0}, grey), cv::Mat(1, 4, CV_8UC1, cv::Scalar(128))));
    EXPECT_TRUE(sameMat(appliedColor(ContrastBrightness{0, 100}, grey), cv::Mat(1, 4, CV_8UC1, cv::Scalar(255))));
    // 50: factor 3 about 127.5: 100 -> 45, 128 -> 129.
    const cv::Mat steeper = appliedColor(ContrastBrightness{50, 0}, grey);
    EXPECT_EQ(steeper.at<uchar>(0), 0);
    EXPECT_EQ(steeper.at<uchar>(1), 45);
    EXPECT_EQ(steeper.at<uchar>(2), 129);
    EXPECT_EQ(steeper.at<uchar>(3), 255);
}

TEST(ToneCurves, ChannelOffsetsKeepToTheirChannels)
{
    const cv::Mat color(2, 2, CV_8UC3, cv::Scalar(10, 20, 250)); // blue, green, red
    const cv::Mat out = appliedColor(RgbOffsets{10, -30, 5}, color);
    EXPECT_EQ(out.at<cv::Vec3b>(1, 1), cv::Vec3b(15, 0, 255));
    EXPECT_THROW(appliedColor(RgbOffsets{1, 0, 0}, cv::Mat(2, 2, CV_8UC1, cv::Scalar(0))), std::invalid_argument);
}

TEST(ToneCurves, GammaAboveOneBrightensMidTonesAndKeepsTheEnds)
{
    const cv::Mat grey = (cv::Mat_<uchar>(1, 3) << 0, 64, 255);
    const cv::Mat out = appliedColor(GammaCorrection{2.0}, grey);
    EXPECT_EQ(out.at<uchar>(0), 0);
    EXPECT_EQ(out.at<uchar>(1), 128); // 255 * sqrt(64 / 255) = 127.75
    EXPECT_EQ(out.at<uchar>(2), 255);
}

// --- Colour shifts ----------------------------------------------------------------------------

TEST(ColorShift, HueTurnsTheWheelInBothModels)
{
    const cv::Mat red(1, 1, CV_8UC3, cv::Scalar(0, 0, 255));
    EXPECT_EQ(appliedColor(HsvShift{120, 0, 0}, red).at<cv::Vec3b>(0), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(appliedColor(HslShift{-120, 0, 0}, red).at<cv::Vec3b>(0), cv::Vec3b(255, 0, 0));
}

TEST(ColorShift, FullShiftsReachTheEnds)
{
    const cv::Mat color = noise(9, 7, CV_8UC3);
    // No saturation: every pixel grey, all three channels equal.
    std::vector<cv::Mat> channels;
    cv::split(appliedColor(HsvShift{0, -100, 0}, color), channels);
    EXPECT_TRUE(sameMat(channels[0], channels[1]));
    EXPECT_TRUE(sameMat(channels[1], channels[2]));
    EXPECT_EQ(cv::countNonZero(appliedColor(HslShift{0, 0, -100}, color).reshape(1)), 0);
    EXPECT_TRUE(sameMat(appliedColor(HslShift{0, 0, 100}, color), cv::Mat(7, 9, CV_8UC3, cv::Scalar::all(255))));
    EXPECT_TRUE(sameMat(appliedColor(HsvShift{0, 0, -100}, color), cv::Mat(7, 9, CV_8UC3, cv::Scalar::all(0))));
}

// --- Equalize ---------------------------------------------------------------------------------

TEST(Equalize, SpreadsANarrowHistogramOverTheWholeRange)
{
    cv::Mat narrow(16, 16, CV_8UC1);
    for (int i = 0; i < narrow.rows * narrow.cols; ++i)
        narrow.at<uchar>(i / 16, i % 16) = uchar(100 + i % 10);
    cv::Mat color;
    cv::cvtColor(narrow, color, cv::COLOR_GRAY2BGR);
    for (const EqualizeMode mode : {EqualizeMode::PerChannel, EqualizeMode::Luminance})
        for (const cv::Mat& picture : {narrow, color}) {
            double low = 0, high = 0;
            cv::minMaxLoc(appliedColor(Equalization{mode}, picture).reshape(1), &low, &high);
            EXPECT_LE(low, 1.0) << int(mode);
            EXPECT_GE(high, 254.0) << int(mode);
        }
}

TEST(Equalize, LuminanceKeepsGreyGrey)
{
    cv::Mat grey = noise(20, 10, CV_8UC1) / 4 + 60, color;
    cv::cvtColor(grey, color, cv::COLOR_GRAY2BGR);
    std::vector<cv::Mat> channels;
    cv::split(appliedColor(Equalization{EqualizeMode::Luminance}, color), channels);
    EXPECT_LE(maxDifference(channels[0], channels[2]), 1.0);
}

// --- User filter ------------------------------------------------------------------------------

TEST(UserFilter, DivisorAndBiasApply)
{
    const cv::Mat flat(5, 5, CV_8UC3, cv::Scalar::all(90));
    // Blur of a flat picture is the picture; sum 9 over divisor 3 triples it, bias adds.
    EXPECT_TRUE(sameMat(appliedColor(filterPreset(FilterPreset::Blur, 5), flat), flat));
    UserFilter tripled = filterPreset(FilterPreset::Blur, 3);
    tripled.divisor = 3;
    tripled.bias = -20;
    EXPECT_EQ(appliedColor(tripled, flat).at<cv::Vec3b>(2, 2), cv::Vec3b(250, 250, 250));
    UserFilter zeroDivisor = filterPreset(FilterPreset::Identity, 3);
    zeroDivisor.divisor = 0; // counts as 1
    EXPECT_TRUE(sameMat(appliedColor(zeroDivisor, flat), flat));
}

TEST(UserFilter, PresetsOfEverySizeKeepAFlatPictureExceptEdgeDetect)
{
    const cv::Mat flat(9, 9, CV_8UC1, cv::Scalar(77));
    for (int size = 3; size <= 7; size += 2)
        for (int preset = 0; preset < filterPresetCount; ++preset) {
            const cv::Mat out = appliedColor(filterPreset(FilterPreset(preset), size), flat);
            const double expected = FilterPreset(preset) == FilterPreset::EdgeDetect ? 0 : 77;
            EXPECT_EQ(out.at<uchar>(4, 4), expected) << "size " << size << " preset " << preset;
        }
}

TEST(UserFilter, BadKernelShapesAreRefused)
{
    UserFilter even;
    even.size = 4;
    even.kernel.assign(16, 1);
    UserFilter short3;
    short3.kernel.assign(5, 1);
    const cv::Mat picture(4, 4, CV_8UC1, cv::Scalar(1));
    EXPECT_THROW(appliedColor(even, picture), std::invalid_argument);
    EXPECT_THROW(appliedColor(short3, picture), std::invalid_argument);
}

// --- Sharpen ----------------------------------------------------------------------------------

TEST(Sharpen, OvershootsAtAnEdgeAndRespectsTheThreshold)
{
    cv::Mat step(1, 40, CV_8UC1, cv::Scalar(100));
    step.colRange(20, 40).setTo(150);
    const cv::Mat sharp = appliedColor(UnsharpMask{100, 2, 0}, step);
    EXPECT_GT(sharp.at<uchar>(0, 20), 150); // bright side brighter
    EXPECT_LT(sharp.at<uchar>(0, 19), 100); // dark side darker
    EXPECT_EQ(sharp.at<uchar>(0, 0), 100);  // far away nothing changes
    // A threshold above the edge's differences leaves it alone.
    EXPECT_TRUE(sameMat(appliedColor(UnsharpMask{100, 2, 60}, step), step));
}

// --- Bump map ---------------------------------------------------------------------------------

TEST(BumpMap, SlopesFacingTheLightBrighten)
{
    // Heights rising to the right: the slope faces left.
    cv::Mat ramp(9, 40, CV_8UC1);
    for (int x = 0; x < ramp.cols; ++x)
        ramp.col(x).setTo(60 + 3 * x);
    const cv::Mat fromRight = appliedColor(BumpMap{0, 45, 5}, ramp);
    const cv::Mat fromLeft = appliedColor(BumpMap{180, 45, 5}, ramp);
    EXPECT_LT(fromRight.at<uchar>(4, 20), ramp.at<uchar>(4, 20));
    EXPECT_GT(fromLeft.at<uchar>(4, 20), ramp.at<uchar>(4, 20));
    // A flat picture is flat whatever the light.
    const cv::Mat flat(9, 9, CV_8UC3, cv::Scalar(30, 60, 90));
    EXPECT_TRUE(sameMat(appliedColor(BumpMap{45, 30, 20}, flat), flat));
}

// --- Lens and wave ----------------------------------------------------------------------------

// Colour blue = x, green = y, and alpha = x: where a pixel is read from shows in its value.
PicturePlanes coordinatePlanes(int width, int height)
{
    PicturePlanes planes{cv::Mat(height, width, CV_8UC3), cv::Mat(height, width, CV_8UC1)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            planes.color.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x), uchar(y), 200);
            planes.alpha.at<uchar>(y, x) = uchar(x);
        }
    return planes;
}

TEST(Lens, MagnifiesInsideAndLeavesTheOutsideAlone)
{
    const PicturePlanes source = coordinatePlanes(101, 101);
    const PicturePlanes out = applied(Lens{50, 50, 40, 2.0}, source); // centre (50.5, 50.5), radius 40.4
    // Half way out on the centre row the pixel is read from nearer the centre.
    const int x = 70;
    EXPECT_LT(out.color.at<cv::Vec3b>(50, x)[0], x);
    EXPECT_GT(out.color.at<cv::Vec3b>(50, x)[0], 50);
    // The alpha plane moved with the colours.
    EXPECT_EQ(out.alpha.at<uchar>(50, x), out.color.at<cv::Vec3b>(50, x)[0]);
    // Outside the lens nothing moved.
    EXPECT_EQ(out.color.at<cv::Vec3b>(2, 2), source.color.at<cv::Vec3b>(2, 2));
    EXPECT_EQ(out.color.at<cv::Vec3b>(98, 50), source.color.at<cv::Vec3b>(98, 50));
}

TEST(Wave, MovesPixelsAcrossItsDirectionOnly)
{
    // A horizontal wave (direction 0) moves pixels up and down: columns keep their x.
    const PicturePlanes source = coordinatePlanes(64, 48);
    const PicturePlanes out = applied(Wave{5, 16, 90, 0}, source);
    std::vector<cv::Mat> in, moved;
    cv::split(source.color, in);
    cv::split(out.color, moved);
    EXPECT_TRUE(sameMat(moved[0], in[0]));
    EXPECT_FALSE(sameMat(moved[1], in[1]));
    // At x = 0 with phase 90 the shift is the full amplitude: row 20 reads row 25.
    EXPECT_EQ(moved[1].at<uchar>(20, 0), 25);
    EXPECT_TRUE(sameMat(out.alpha, source.alpha));
}

// --- Morphology -------------------------------------------------------------------------------

TEST(Morphology, OpeningRemovesASpeckThatDilationGrows)
{
    cv::Mat speck(11, 11, CV_8UC3, cv::Scalar::all(0));
    speck.at<cv::Vec3b>(5, 5) = cv::Vec3b(255, 255, 255);
    const cv::Mat eroded = appliedColor(Morphology{MorphOperation::Erode, 1, MorphShape::Rectangle}, speck);
    const cv::Mat erodedThenDilated =
        appliedColor(Morphology{MorphOperation::Dilate, 1, MorphShape::Rectangle}, eroded);
    EXPECT_EQ(cv::countNonZero(erodedThenDilated.reshape(1)), 0);
    EXPECT_EQ(cv::countNonZero(appliedColor(Morphology{MorphOperation::Open, 1, MorphShape::Cross}, speck).reshape(1)), 0);
    // Dilation of size 1 makes the speck 3 x 3 (a cross of 5 with the cross shape).
    EXPECT_EQ(cv::countNonZero(appliedColor(Morphology{MorphOperation::Dilate, 1, MorphShape::Rectangle}, speck).reshape(1)), 27);
    EXPECT_EQ(cv::countNonZero(appliedColor(Morphology{MorphOperation::Dilate, 1, MorphShape::Cross}, speck).reshape(1)), 15);
    // Closing fills a one-pixel hole.
    const cv::Mat hole = cv::Scalar::all(255) - speck;
    const cv::Mat closed = appliedColor(Morphology{MorphOperation::Close, 1, MorphShape::Ellipse}, hole);
    const cv::Mat holes = cv::Scalar::all(255) - closed;
    EXPECT_EQ(cv::countNonZero(holes.reshape(1)), 0);
}

// --- Rotation ---------------------------------------------------------------------------------

TEST(Rotate, QuarterTurnMovesEveryPixelExactly)
{
    const PicturePlanes source = noisePlanes(7, 4);
    const PicturePlanes out = applied(Rotation{90, true, true, CornerFill::Transparent, 0}, source);
    ASSERT_EQ(out.color.size(), cv::Size(4, 7));
    // Counter-clockwise: the top-right corner goes to the top-left, the top-left to the bottom-left.
    EXPECT_EQ(out.color.at<cv::Vec3b>(0, 0), source.color.at<cv::Vec3b>(0, 6));
    EXPECT_EQ(out.color.at<cv::Vec3b>(6, 0), source.color.at<cv::Vec3b>(0, 0));
    EXPECT_EQ(out.alpha.at<uchar>(6, 0), source.alpha.at<uchar>(0, 0));
    // Same pixels, none lost or doubled.
    cv::Mat before = source.color.reshape(1, 1).clone(), after = out.color.reshape(1, 1).clone();
    cv::sort(before, before, cv::SORT_EVERY_ROW);
    cv::sort(after, after, cv::SORT_EVERY_ROW);
    EXPECT_TRUE(sameMat(before, after));
    // Four quarter turns give the picture back.
    PicturePlanes turned = source;
    for (int i = 0; i < 4; ++i)
        turned = applied(Rotation{-90, false, true, CornerFill::Color, 0}, turned);
    EXPECT_TRUE(sameMat(turned.color, source.color));
    EXPECT_TRUE(sameMat(turned.alpha, source.alpha));
}

TEST(Rotate, AlphaPlaneTurnsWithItsPicture)
{
    // Nearest reading: every target pixel takes colour and alpha from the same source pixel, and
    // the uncovered corners are black and transparent alike.
    const PicturePlanes source = coordinatePlanes(60, 40);
    for (const double angle : {37.0, -123.5, 90.0}) {
        const PicturePlanes out = applied(Rotation{angle, false, true, CornerFill::Transparent, 0}, source);
        std::vector<cv::Mat> channels;
        cv::split(out.color, channels);
        EXPECT_TRUE(sameMat(channels[0], out.alpha)) << angle;
    }
}

TEST(Rotate, CanvasGrowsToTheBoundingBoxAndCornersTakeTheFill)
{
    const PicturePlanes source{cv::Mat(40, 60, CV_8UC3, cv::Scalar(1, 2, 3)), cv::Mat()};
    const Rotation grown{30, true, true, CornerFill::Color, makeColor(10, 20, 30)};
    // 60 cos 30 + 40 sin 30 = 71.96, 60 sin 30 + 40 cos 30 = 64.64
    EXPECT_EQ(rotatedSize(source.color.size(), grown), cv::Size(72, 65));
    const PicturePlanes out = applied(grown, source);
    EXPECT_EQ(out.color.size(), cv::Size(72, 65));
    EXPECT_EQ(out.color.at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));
    EXPECT_EQ(out.color.at<cv::Vec3b>(32, 36), cv::Vec3b(1, 2, 3));
    EXPECT_TRUE(out.alpha.empty()); // coloured corners need no alpha plane
    // Transparent corners give an alpha plane: 0 in the corners, 255 inside.
    const PicturePlanes clear = applied(Rotation{30, true, false, CornerFill::Transparent, 0}, source);
    ASSERT_EQ(clear.color.size(), source.color.size());
    EXPECT_EQ(clear.alpha.at<uchar>(0, 0), 0);
    EXPECT_EQ(clear.alpha.at<uchar>(20, 30), 255);
    EXPECT_THROW(applied(Rotation{std::nan(""), true, true, CornerFill::Color, 0}, source), std::invalid_argument);
}

// --- Frequency filter -------------------------------------------------------------------------

// Amplitude of a cosine of `period` pixels along x (or y) in the middle of the picture, by a
// least-squares fit of cos and sin.
double amplitude(const cv::Mat& picture, double period, bool alongX)
{
    double cc = 0, ss = 0, cs = 0, vc = 0, vs = 0, mean = cv::mean(picture)[0];
    for (int y = picture.rows / 4; y < picture.rows * 3 / 4; ++y)
        for (int x = picture.cols / 4; x < picture.cols * 3 / 4; ++x) {
            const double t = 2 * M_PI * (alongX ? x : y) / period;
            const double c = std::cos(t), s = std::sin(t), v = picture.at<uchar>(y, x) - mean;
            cc += c * c, ss += s * s, cs += c * s, vc += v * c, vs += v * s;
        }
    const double det = cc * ss - cs * cs;
    const double a = (vc * ss - vs * cs) / det, b = (vs * cc - vc * cs) / det;
    return std::hypot(a, b);
}

cv::Mat cosine(cv::Size size, double period, bool alongX)
{
    cv::Mat picture(size, CV_8UC1);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            picture.at<uchar>(y, x) = cv::saturate_cast<uchar>(128 + 80 * std::cos(2 * M_PI * (alongX ? x : y) / period));
    return picture;
}

TEST(FrequencyFilter, WeighsEachFrequencyByItsGaussian)
{
    // A period of 8 pixels is a quarter of the highest frequency: with radius 25 % the low-pass
    // keeps exp(-1/2) of it and the high-pass the rest, along rows and down columns (which the
    // transform packs differently), at even and odd sizes.
    const double kept = std::exp(-0.5);
    for (const cv::Size size : {cv::Size(128, 96), cv::Size(127, 95)})
        for (const bool alongX : {true, false}) {
            const cv::Mat wave = cosine(size, 8.0, alongX);
            const double before = amplitude(wave, 8.0, alongX);
            const cv::Mat low = appliedColor(FrequencyFilter{FrequencyPass::LowPass, 25}, wave);
            const cv::Mat high = appliedColor(FrequencyFilter{FrequencyPass::HighPass, 25}, wave);
            EXPECT_NEAR(amplitude(low, 8.0, alongX) / before, kept, 0.03) << size << alongX;
            EXPECT_NEAR(amplitude(high, 8.0, alongX) / before, 1 - kept, 0.03) << size << alongX;
            // Both keep the mean brightness.
            EXPECT_NEAR(cv::mean(high)[0], cv::mean(wave)[0], 1.0);
        }
}

TEST(FrequencyFilter, ColourChannelsAreFilteredApart)
{
    const cv::Mat flat(30, 30, CV_8UC3, cv::Scalar(10, 128, 240));
    EXPECT_LE(maxDifference(appliedColor(FrequencyFilter{FrequencyPass::LowPass, 5}, flat), flat), 1.0);
    EXPECT_LE(maxDifference(appliedColor(FrequencyFilter{FrequencyPass::HighPass, 5}, flat), flat), 1.0);
}

// --- Reduced previews ---------------------------------------------------------------------------

TEST(Adjustment, ScaledSettingsShrinkLengthsOnly)
{
    const auto wave = std::get<Wave>(scaledAdjustment(Wave{10, 60, 30, 45}, 0.25).variant());
    EXPECT_DOUBLE_EQ(wave.amplitude, 2.5);
    EXPECT_DOUBLE_EQ(wave.wavelength, 15);
    EXPECT_DOUBLE_EQ(wave.phase, 30);
    EXPECT_EQ(std::get<Morphology>(scaledAdjustment(Morphology{MorphOperation::Open, 8, MorphShape::Cross}, 0.25).variant()).size, 2);
    EXPECT_DOUBLE_EQ(std::get<FrequencyFilter>(scaledAdjustment(FrequencyFilter{FrequencyPass::LowPass, 10}, 0.5).variant()).radius, 20);
    EXPECT_DOUBLE_EQ(std::get<Lens>(scaledAdjustment(Lens{10, 20, 30, 2}, 0.5).variant()).radius, 30);
    // A reduced wave looks like the full one reduced (far more than the same settings would).
    const cv::Mat full = cosine(cv::Size(400, 300), 40, true);
    cv::Mat fullColor, small;
    cv::cvtColor(full, fullColor, cv::COLOR_GRAY2BGR);
    cv::resize(fullColor, small, cv::Size(100, 75), 0, 0, cv::INTER_AREA);
    const Wave settings{12, 80, 0, 90};
    cv::Mat fullResult, expected;
    fullResult = appliedColor(settings, fullColor);
    cv::resize(fullResult, expected, small.size(), 0, 0, cv::INTER_AREA);
    auto distance = [&](const Adjustment& adjustment) {
        cv::Mat difference;
        cv::absdiff(appliedColor(adjustment, small), expected, difference);
        return cv::mean(difference)[0];
    };
    const double scaled = distance(scaledAdjustment(settings, 0.25)), unscaled = distance(settings);
    EXPECT_LE(scaled, 8.0);
    EXPECT_GT(unscaled, 4 * scaled);
}

} // namespace
} // namespace quill
