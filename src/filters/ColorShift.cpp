#include "filters/ColorShift.h"

#include "filters/FilterThreads.h"
#include "filters/RowBands.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quill {

namespace {

struct CylinderShift {
    float hue;    // degrees
    float second; // -1..1 for the second component (saturation)
    float third;  // -1..1 for the third component (value or lightness)
};

// x + (1 - x) k toward 1, x (1 + k) toward 0; the direction is chosen once per call.
template <bool Up> inline float moveComponent(float x, float k)
{
    if constexpr (Up)
        return x + (1.0f - x) * k;
    else
        return x * (1.0f + k);
}

// hue - 360 floor(hue / 360) for a hue in [-180, 540), the sum of a hue in [0, 360] and a whole
// shift: the quotient's floor is 1 exactly when hue >= 360 (a float just below 360 divides to a
// quotient below 1) and -1 exactly when hue < 0 (such a sum is never so small that its quotient
// would round to zero). Without the division and the call to floor the loop runs several times
// faster and gives the same floats.
inline float wrappedHue(float hue)
{
    // Hues are spread at random over the wheel: arithmetic rather than branches.
    const float whole = float(hue >= 360.0f) - float(hue < 0.0f);
    return hue - 360.0f * whole;
}

template <bool SecondUp, bool ThirdUp>
void shiftRow(float* pixel, int count, const CylinderShift& shift, int secondIndex, int thirdIndex)
{
    // Copies the stores into the row cannot be thought to change.
    const float hue = shift.hue, second = shift.second, third = shift.third;
    for (int x = 0; x < count; ++x, pixel += 3) {
        pixel[0] = wrappedHue(pixel[0] + hue);
        pixel[secondIndex] = moveComponent<SecondUp>(pixel[secondIndex], second);
        pixel[thirdIndex] = moveComponent<ThirdUp>(pixel[thirdIndex], third);
    }
}

using ShiftRow = void (*)(float*, int, const CylinderShift&, int, int);

ShiftRow shiftRowFor(const CylinderShift& shift)
{
    if (shift.second >= 0.0f)
        return shift.third >= 0.0f ? shiftRow<true, true> : shiftRow<true, false>;
    return shift.third >= 0.0f ? shiftRow<false, true> : shiftRow<false, false>;
}

// OpenCV's floating-point conversions keep hue in degrees 0..360 and the other two in 0..1. The
// HLS order is hue, lightness, saturation: `secondIndex` and `thirdIndex` say where each lies.
void shiftCylinder(const cv::Mat& source, cv::Mat& target, const CylinderShift& shift, int toCylinder,
                   int fromCylinder, int secondIndex, int thirdIndex)
{
    useProjectThreadCount();
    if (source.type() != CV_8UC3)
        throw std::invalid_argument("Colour shifts need a colour picture");
    target.create(source.size(), source.type());
    const ShiftRow shiftRowOf = shiftRowFor(shift);
    forEachRowBand(source.rows, [&](int first, int end) {
        // A few rows at a time, so that the float copies stay in the processor's cache through
        // the five steps.
        constexpr int slabRows = 8;
        cv::Mat slab;
        for (int top = first; top < end; top += slabRows) {
            const int bottom = std::min(end, top + slabRows);
            source.rowRange(top, bottom).convertTo(slab, CV_32FC3, 1.0 / 255.0);
            cv::cvtColor(slab, slab, toCylinder);
            for (int y = 0; y < slab.rows; ++y)
                shiftRowOf(slab.ptr<float>(y), slab.cols, shift, secondIndex, thirdIndex);
            cv::cvtColor(slab, slab, fromCylinder);
            cv::Mat out = target.rowRange(top, bottom);
            slab.convertTo(out, CV_8UC3, 255.0);
        }
    });
}

float percent(int value)
{
    return float(std::clamp(value, -100, 100)) / 100.0f;
}

float degrees(int value)
{
    return float(std::clamp(value, -180, 180));
}

} // namespace

void shiftHsv(const cv::Mat& source, cv::Mat& target, const HsvShift& settings)
{
    shiftCylinder(source, target, {degrees(settings.hue), percent(settings.saturation), percent(settings.value)},
                  cv::COLOR_BGR2HSV, cv::COLOR_HSV2BGR, 1, 2);
}

void shiftHsl(const cv::Mat& source, cv::Mat& target, const HslShift& settings)
{
    shiftCylinder(source, target,
                  {degrees(settings.hue), percent(settings.saturation), percent(settings.lightness)},
                  cv::COLOR_BGR2HLS, cv::COLOR_HLS2BGR, 2, 1);
}

} // namespace quill
