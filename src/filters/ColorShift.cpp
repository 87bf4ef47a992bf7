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

inline float moveComponent(float x, float k)
{
    return k >= 0.0f ? x + (1.0f - x) * k : x * (1.0f + k);
}

// hue - 360 floor(hue / 360) for a hue in [-180, 540), whose quotient lies in [-0.5, 1.5):
// the whole turns taken from the same float quotient without a call to floor, so that the loop
// can use vector instructions.
inline float wrappedHue(float hue)
{
    const float turns = hue / 360.0f;
    const float whole = turns >= 1.0f ? 1.0f : (turns < 0.0f ? -1.0f : 0.0f);
    return hue - 360.0f * whole;
}

void shiftRow(float* pixel, int count, const CylinderShift& shift, int secondIndex, int thirdIndex)
{
    for (int x = 0; x < count; ++x, pixel += 3) {
        pixel[0] = wrappedHue(pixel[0] + shift.hue);
        pixel[secondIndex] = moveComponent(pixel[secondIndex], shift.second);
        pixel[thirdIndex] = moveComponent(pixel[thirdIndex], shift.third);
    }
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
                shiftRow(slab.ptr<float>(y), slab.cols, shift, secondIndex, thirdIndex);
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
