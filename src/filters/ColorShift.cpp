/*
 * Shifts hue and the two other components of a colour picture in HSV or HLS. shiftHsv and shiftHsl
 * clamp their integer settings into a CylinderShift and pass it to shiftCylinder. shiftCylinder
 * runs the vector rows from CylinderRows when cylinderRowsMatchOpenCv reports that they reproduce
 * OpenCV's bytes, and otherwise falls back on a floating-point pass through cv::cvtColor. In both
 * paths the direction of each component's shift is chosen once per call, by picking a template
 * instance, rather than tested per pixel.
 */
#include "filters/ColorShift.h"

#include "filters/CylinderRows.h"
#include "filters/FilterThreads.h"
#include "filters/RowBands.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <stdexcept>

namespace quill {

namespace {

void requireColor(const cv::Mat& source)
{
    if (source.type() != CV_8UC3)
        throw std::invalid_argument("Colour shifts need a colour picture");
}

// The four instances cover each pair of directions. Saturation and the third component sit at
// different positions in HSV and HLS, so their places come in as indexes.
template <bool SecondUp, bool ThirdUp>
void shiftFloatRow(float* pixel, int count, const CylinderShift& shift, int secondIndex, int thirdIndex)
{
    // Copies the stores into the row cannot be thought to change.
    const float hue = shift.hue, second = shift.second, third = shift.third;
    for (int x = 0; x < count; ++x, pixel += 3) {
        pixel[0] = wrappedHue(pixel[0] + hue);
        pixel[secondIndex] = movedComponent<SecondUp>(pixel[secondIndex], second);
        pixel[thirdIndex] = movedComponent<ThirdUp>(pixel[thirdIndex], third);
    }
}

using ShiftFloatRow = void (*)(float*, int, const CylinderShift&, int, int);

ShiftFloatRow shiftFloatRowFor(const CylinderShift& shift)
{
    // A zero shift counts as upward, since x + (1 - x) * 0 = x leaves the component unchanged.
    if (shift.second >= 0.0f)
        return shift.third >= 0.0f ? shiftFloatRow<true, true> : shiftFloatRow<true, false>;
    return shift.third >= 0.0f ? shiftFloatRow<false, true> : shiftFloatRow<false, false>;
}

// Through OpenCV's floating-point conversions, which keep hue in degrees 0..360 and the other two
// in 0..1. The HLS order is hue, lightness, saturation.
void shiftWithOpenCv(const cv::Mat& source, cv::Mat& target, const CylinderShift& shift, CylinderModel model)
{
    useProjectThreadCount();
    requireColor(source);
    const bool hsv = model == CylinderModel::Hsv;
    const int toCylinder = hsv ? cv::COLOR_BGR2HSV : cv::COLOR_BGR2HLS;
    const int fromCylinder = hsv ? cv::COLOR_HSV2BGR : cv::COLOR_HLS2BGR;
    // HSV holds saturation at index 1 and value at 2, while HLS holds lightness at 1 and
    // saturation at 2; hence the swap.
    const int secondIndex = hsv ? 1 : 2, thirdIndex = hsv ? 2 : 1;
    target.create(source.size(), source.type());
    const ShiftFloatRow shiftRowOf = shiftFloatRowFor(shift);
    forEachRowBand(source.rows, [&](int first, int end) {
        // A few rows at a time, so that the float copies stay in the processor's cache through
        // the five steps.
        constexpr int slabRows = 8;
        cv::Mat slab;
        for (int top = first; top < end; top += slabRows) {
            const int bottom = std::min(end, top + slabRows);
            // Bytes become floats in 0..1 (for example, 128 becomes about 0.502), the range the
            // floating-point conversions work in.
            source.rowRange(top, bottom).convertTo(slab, CV_32FC3, 1.0 / 255.0);
            cv::cvtColor(slab, slab, toCylinder);
            for (int y = 0; y < slab.rows; ++y)
                shiftRowOf(slab.ptr<float>(y), slab.cols, shift, secondIndex, thirdIndex);
            cv::cvtColor(slab, slab, fromCylinder);
            cv::Mat out = target.rowRange(top, bottom);
            // Scaling back by 255 into CV_8UC3 saturates, so a component pushed past 1 ends at
            // 255.
            slab.convertTo(out, CV_8UC3, 255.0);
        }
    });
}

void shiftCylinder(const cv::Mat& source, cv::Mat& target, const CylinderShift& shift, CylinderModel model)
{
    if (!cylinderRowsMatchOpenCv()) {
        shiftWithOpenCv(source, target, shift, model);
        return;
    }
    requireColor(source);
    target.create(source.size(), source.type());
    // The row function is chosen once, outside the bands, and shared by every thread.
    const CylinderRow shiftRow = cylinderRowFor(model, shift);
    forEachRowBand(source.rows, [&](int first, int end) {
        for (int y = first; y < end; ++y)
            shiftRow(source.ptr(y), target.ptr(y), source.cols, shift);
    });
}

float percent(int value)
{
    // For example, 150 clamps to 100 and becomes 1.0, and -40 becomes -0.4.
    return float(std::clamp(value, -100, 100)) / 100.0f;
}

float degrees(int value)
{
    // Keeping the hue shift within -180..180 keeps its sum with a hue in 0..360 inside the range
    // that wrappedHue corrects.
    return float(std::clamp(value, -180, 180));
}

CylinderShift cylinderShift(const HsvShift& s)
{
    return {degrees(s.hue), percent(s.saturation), percent(s.value)};
}

CylinderShift cylinderShift(const HslShift& s)
{
    return {degrees(s.hue), percent(s.saturation), percent(s.lightness)};
}

} // namespace

void shiftHsv(const cv::Mat& source, cv::Mat& target, const HsvShift& settings)
{
    shiftCylinder(source, target, cylinderShift(settings), CylinderModel::Hsv);
}

void shiftHsl(const cv::Mat& source, cv::Mat& target, const HslShift& settings)
{
    shiftCylinder(source, target, cylinderShift(settings), CylinderModel::Hls);
}

void shiftHsvWithOpenCv(const cv::Mat& source, cv::Mat& target, const HsvShift& settings)
{
    shiftWithOpenCv(source, target, cylinderShift(settings), CylinderModel::Hsv);
}

void shiftHslWithOpenCv(const cv::Mat& source, cv::Mat& target, const HslShift& settings)
{
    shiftWithOpenCv(source, target, cylinderShift(settings), CylinderModel::Hls);
}

} // namespace quill
