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
        cv::Mat band;
        source.rowRange(first, end).convertTo(band, CV_32FC3, 1.0 / 255.0);
        cv::cvtColor(band, band, toCylinder);
        for (int y = 0; y < band.rows; ++y) {
            auto* pixel = band.ptr<cv::Vec3f>(y);
            for (int x = 0; x < band.cols; ++x) {
                float hue = pixel[x][0] + shift.hue;
                hue -= 360.0f * std::floor(hue / 360.0f);
                pixel[x][0] = hue;
                pixel[x][secondIndex] = moveComponent(pixel[x][secondIndex], shift.second);
                pixel[x][thirdIndex] = moveComponent(pixel[x][thirdIndex], shift.third);
            }
        }
        cv::cvtColor(band, band, fromCylinder);
        cv::Mat out = target.rowRange(first, end);
        band.convertTo(out, CV_8UC3, 255.0);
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
