#pragma once

#include <cstdint>

namespace quill {

// A shift in a cylindrical colour model in the units of OpenCV's floating-point conversions:
// hue in degrees, the second and third components as fractions -1..1 (see ColorShift.h).
struct CylinderShift {
    float hue;
    float second; // saturation
    float third;  // value (HSV) or lightness (HLS)
};

enum class CylinderModel { Hsv, Hls };

// x + (1 - x) k toward 1, x (1 + k) toward 0; the direction is chosen once per call.
template <bool Up> inline float movedComponent(float x, float k)
{
    if constexpr (Up)
        return x + (1.0f - x) * k;
    else
        return x * (1.0f + k);
}

// hue - 360 floor(hue / 360) for a hue in [-180, 540), the sum of a hue in [0, 360] and a whole
// shift: the quotient's floor is 1 exactly when hue >= 360 (a float just below 360 divides to a
// quotient below 1) and -1 exactly when hue < 0 (such a sum is never so small that its quotient
// would round to zero). Arithmetic rather than branches: hues are spread at random over the wheel.
inline float wrappedHue(float hue)
{
    const float whole = float(hue >= 360.0f) - float(hue < 0.0f);
    return hue - 360.0f * whole;
}

// Shifts one row of `width` blue-green-red pixels from `source` into `target` (which may not
// overlap). `width` is the whole row's: OpenCV rounds the last width % 8 pixels of a row another
// way than the others, and so do these rows.
using CylinderRow = void (*)(const std::uint8_t* source, std::uint8_t* target, int width, const CylinderShift& shift);

// The row for one call: the model and the directions of the two shifts are chosen here, not per
// pixel, and the widest vector instructions the processor has.
CylinderRow cylinderRowFor(CylinderModel model, const CylinderShift& shift);

// The rows exist for two instruction sets; they give the same bytes. Tests run each one there is.
enum class VectorInstructions { Avx2, Avx512 };
bool hasVectorInstructions(VectorInstructions instructions);
CylinderRow cylinderRowFor(CylinderModel model, const CylinderShift& shift, VectorInstructions instructions);

// True where the rows give the bytes of OpenCV's conversions (cv::cvtColor on 32-bit floats
// between cv::convertTo to and from bytes): on processors with AVX2 and FMA, where OpenCV runs the
// code whose roundings the rows repeat. Elsewhere the callers use OpenCV itself.
bool cylinderRowsMatchOpenCv();

} // namespace quill
