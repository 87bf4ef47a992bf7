#include "filters/CylinderRows.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

// The shifts used to run cv::convertTo (bytes to floats / 255), cv::cvtColor to HSV or HLS, the
// shift, cv::cvtColor back and cv::convertTo (floats * 255 to bytes, rounded half to even). The
// rows below repeat every rounding of that chain in plain C++, so that stored results and tests
// see the same bytes, at a fraction of the cost: one pass over the row, no float copies of it.
//
// OpenCV's code for AVX2 converts 8 pixels at a time and leaves the last width % 8 of a row to
// plain code; the two differ in where a multiply and an add are fused into one rounding and in
// a few formulas. Both are written out here: `...Lanes` for the vector loop's pixels (std::fma
// exactly where it fuses), `...Tail` for the rest. Every other multiply and add is rounded on its
// own (the project builds with -ffp-contract=off).

namespace quill {
namespace {

#define QUILL_AVX2_FMA [[gnu::target("avx2,fma")]]

constexpr int vectorLanes = 8;      // floats in one of OpenCV's AVX2 vectors
constexpr int chunkPixels = 64;     // pixels whose floats stay in registers and L1 between passes
constexpr float byteToUnit = float(1.0 / 255.0); // cv::convertTo's scale, held as a float
constexpr float unitHueScale = 360.0f * (1.0f / 360.0f); // cvtColor's degrees per degree (BGR2HSV)
constexpr float degreesToSector = 6.0f / 360.0f;

// cv::saturate_cast<uchar>(x * 255): rounded half to even (the default rounding mode, as OpenCV
// rounds), then clamped to 0..255 as a whole number, which the compiler vectorises better.
inline std::uint8_t unitToByte(float x)
{
    return std::uint8_t(std::clamp(int(std::rint(x * 255.0f)), 0, 255));
}

struct ChunkPlanes {
    alignas(32) std::array<float, chunkPixels> blue;
    alignas(32) std::array<float, chunkPixels> green;
    alignas(32) std::array<float, chunkPixels> red;
};

QUILL_AVX2_FMA void unpackChunk(const std::uint8_t* source, ChunkPlanes& planes, int count)
{
    for (int i = 0; i < count; ++i) {
        planes.blue[i] = float(source[3 * i]) * byteToUnit;
        planes.green[i] = float(source[3 * i + 1]) * byteToUnit;
        planes.red[i] = float(source[3 * i + 2]) * byteToUnit;
    }
}

QUILL_AVX2_FMA void packChunk(const ChunkPlanes& planes, std::uint8_t* target, int count)
{
    for (int i = 0; i < count; ++i) {
        target[3 * i] = unitToByte(planes.blue[i]);
        target[3 * i + 1] = unitToByte(planes.green[i]);
        target[3 * i + 2] = unitToByte(planes.red[i]);
    }
}

// The hue's sixth of the wheel before the division by the chroma, and the degrees added after it,
// as the vector code picks them: red first, then green. Everything is computed before it is
// picked, so that the compiler may turn the choices into vector blends (it does not move float
// arithmetic or comparisons out from under a condition).
struct HueParts {
    float difference;
    float offset;
};

inline HueParts hueParts(float blue, float green, float red, float max)
{
    const bool redMax = red == max, greenMax = green == max, greenBelowBlue = green < blue;
    const float fromRed = green - blue, fromGreen = blue - red, fromBlue = red - green;
    const float redOffset = greenBelowBlue ? 360.0f : 0.0f;
    return {redMax ? fromRed : greenMax ? fromGreen : fromBlue, redMax ? redOffset : greenMax ? 120.0f : 240.0f};
}

// Blue, green and red from the four values of a sector of the colour wheel, as the vector code
// picks them (the same for HSV and HLS; `sector` is a whole number from -1 to 5). Written as
// single choices between two values, which the compiler turns into vector blends; it gives up on
// a loop with a chain of choices.
inline void storeSector(ChunkPlanes& planes, int i, float sector, float high, float low, float rising, float falling)
{
    const bool below1 = sector < 1.0f, below2 = sector < 2.0f, below3 = sector < 3.0f, below4 = sector < 4.0f,
               below5 = sector < 5.0f;
    float blue = below5 ? high : falling;
    blue = below3 ? rising : blue;
    blue = below2 ? low : blue;
    float green = below4 ? falling : low;
    green = below3 ? high : green;
    green = below1 ? rising : green;
    float red = below5 ? rising : high;
    red = below4 ? low : red;
    red = below2 ? falling : red;
    red = below1 ? high : red;
    planes.blue[i] = blue;
    planes.green[i] = green;
    planes.red[i] = red;
}

template <bool SecondUp, bool ThirdUp>
QUILL_AVX2_FMA void hsvLanes(ChunkPlanes& planes, int count, const CylinderShift& shift)
{
    const float hueShift = shift.hue, second = shift.second, third = shift.third;
    for (int i = 0; i < count; ++i) {
        const float blue = planes.blue[i], green = planes.green[i], red = planes.red[i];
        const float max = std::max(std::max(red, green), blue);
        const float min = std::min(std::min(red, green), blue);
        const float chroma = max - min;
        const HueParts parts = hueParts(blue, green, red, max);
        float hue = std::fma(parts.difference, 60.0f / (chroma + FLT_EPSILON), parts.offset) * unitHueScale;
        float saturation = chroma / (max + FLT_EPSILON);
        float value = max;

        hue = wrappedHue(hue + hueShift);
        saturation = movedComponent<SecondUp>(saturation, second);
        value = movedComponent<ThirdUp>(value, third);

        const float scaled = hue * degreesToSector;
        const float whole = float(int(scaled));
        const float fraction = scaled - whole;
        const float sector = whole - float(int(whole * (1.0f / 6.0f))) * 6.0f;
        const float full = value;
        const float low = value * (1.0f - saturation);
        const float falling = value * std::fma(-saturation, fraction, 1.0f);
        const float rising = value * std::fma(-saturation, 1.0f - fraction, 1.0f);
        storeSector(planes, i, sector, full, low, rising, falling);
    }
}

template <bool SecondUp, bool ThirdUp>
QUILL_AVX2_FMA void hlsLanes(ChunkPlanes& planes, int count, const CylinderShift& shift)
{
    const float hueShift = shift.hue, second = shift.second, third = shift.third;
    for (int i = 0; i < count; ++i) {
        const float blue = planes.blue[i], green = planes.green[i], red = planes.red[i];
        const float max = std::max(std::max(red, green), blue);
        const float min = std::min(std::min(red, green), blue);
        const float chroma = max - min;
        const float sum = max + min;
        float lightness = sum * 0.5f;
        // Grey has neither hue nor saturation; its divisions by zero are computed and dropped.
        const bool grey = !(chroma > FLT_EPSILON);
        const float fromBelow = sum, fromAbove = 2.0f - sum;
        const float saturationOfColour = chroma / (lightness < 0.5f ? fromBelow : fromAbove);
        const HueParts parts = hueParts(blue, green, red, max);
        const float hueOfColour = std::fma(parts.difference, 60.0f / chroma, parts.offset);
        float hue = grey ? 0.0f : hueOfColour;
        float saturation = grey ? 0.0f : saturationOfColour;

        hue = wrappedHue(hue + hueShift);
        saturation = movedComponent<SecondUp>(saturation, second);
        lightness = movedComponent<ThirdUp>(lightness, third);

        const float product = lightness * saturation;
        const float rest = saturation - product;
        const float spread = lightness <= 0.5f ? product : rest;
        const float scaled = hue * degreesToSector;
        const float whole = float(int(scaled));
        const float fraction = scaled - whole;
        // Can come out as -1 just below 360 degrees, where scaled / 6 rounds up to 1.
        const float sector = whole - 6.0f * float(int(scaled * (1.0f / 6.0f)));
        const float twice = fraction + fraction;
        const float high = lightness + spread;
        const float low = lightness - spread;
        const float falling = std::fma(-spread, twice, lightness + spread);
        const float rising = std::fma(spread, twice, lightness - spread);
        storeSector(planes, i, sector, high, low, rising, falling);
    }
}

// OpenCV's sector table: which of the four values each of blue, green and red takes.
constexpr int sectorValues[6][3] = {{1, 3, 0}, {1, 0, 2}, {3, 0, 1}, {0, 2, 1}, {0, 1, 3}, {2, 1, 0}};

struct UnitColor {
    float blue, green, red;
};

inline UnitColor unitColorOf(const std::uint8_t* pixel)
{
    return {float(pixel[0]) * byteToUnit, float(pixel[1]) * byteToUnit, float(pixel[2]) * byteToUnit};
}

inline void storeUnitColor(const UnitColor& color, std::uint8_t* pixel)
{
    pixel[0] = unitToByte(color.blue);
    pixel[1] = unitToByte(color.green);
    pixel[2] = unitToByte(color.red);
}

inline UnitColor fromSector(int sector, const float (&values)[4])
{
    return {values[sectorValues[sector][0]], values[sectorValues[sector][1]], values[sectorValues[sector][2]]};
}

// The plain code's hue: the reciprocal of the chroma in double precision for HSV, a negative hue
// brought round afterwards, and a fused multiply-add only where an offset is added.
inline float tailHue(const UnitColor& c, float max, float perChroma)
{
    float hue;
    if (max == c.red)
        hue = (c.green - c.blue) * perChroma;
    else if (max == c.green)
        hue = std::fma(c.blue - c.red, perChroma, 120.0f);
    else
        hue = std::fma(c.red - c.green, perChroma, 240.0f);
    return hue < 0.0f ? hue + 360.0f : hue;
}

template <bool SecondUp, bool ThirdUp>
QUILL_AVX2_FMA void hsvTail(const std::uint8_t* source, std::uint8_t* target, const CylinderShift& shift)
{
    const UnitColor c = unitColorOf(source);
    const float max = std::max(std::max(c.red, c.green), c.blue);
    const float min = std::min(std::min(c.red, c.green), c.blue);
    const float chroma = max - min;
    float saturation = chroma / (max + FLT_EPSILON);
    const float perChroma = float(60.0 / (double(chroma) + double(FLT_EPSILON)));
    float hue = tailHue(c, max, perChroma) * unitHueScale;
    float value = max;

    hue = wrappedHue(hue + shift.hue);
    saturation = movedComponent<SecondUp>(saturation, shift.second);
    value = movedComponent<ThirdUp>(value, shift.third);

    if (saturation == 0.0f) {
        storeUnitColor({value, value, value}, target);
        return;
    }
    float scaled = std::fmod(hue * degreesToSector, 6.0f);
    int sector = int(std::floor(scaled));
    scaled -= float(sector);
    if (unsigned(sector) >= 6u) {
        sector = 0;
        scaled = 0.0f;
    }
    const float values[4] = {value, value * (1.0f - saturation), value * std::fma(-saturation, scaled, 1.0f),
                             value * (1.0f - saturation * (1.0f - scaled))};
    storeUnitColor(fromSector(sector, values), target);
}

template <bool SecondUp, bool ThirdUp>
QUILL_AVX2_FMA void hlsTail(const std::uint8_t* source, std::uint8_t* target, const CylinderShift& shift)
{
    const UnitColor c = unitColorOf(source);
    const float max = std::max(std::max(c.red, c.green), c.blue);
    const float min = std::min(std::min(c.red, c.green), c.blue);
    const float chroma = max - min;
    float lightness = (max + min) * 0.5f;
    float hue = 0.0f, saturation = 0.0f;
    if (chroma > FLT_EPSILON) {
        saturation = lightness < 0.5f ? chroma / (max + min) : chroma / (2.0f - max - min);
        hue = tailHue(c, max, 60.0f / chroma);
    }

    hue = wrappedHue(hue + shift.hue);
    saturation = movedComponent<SecondUp>(saturation, shift.second);
    lightness = movedComponent<ThirdUp>(lightness, shift.third);

    if (saturation == 0.0f) {
        storeUnitColor({lightness, lightness, lightness}, target);
        return;
    }
    const float high = lightness <= 0.5f ? lightness * (1.0f + saturation)
                                         : std::fma(-lightness, saturation, lightness + saturation);
    const float low = 2.0f * lightness - high;
    float scaled = hue * degreesToSector;
    while (scaled < 0.0f)
        scaled += 6.0f;
    while (scaled >= 6.0f)
        scaled -= 6.0f;
    const int sector = int(std::floor(scaled));
    scaled -= float(sector);
    const float values[4] = {high, low, std::fma(high - low, 1.0f - scaled, low), std::fma(high - low, scaled, low)};
    storeUnitColor(fromSector(sector, values), target);
}

template <CylinderModel Model, bool SecondUp, bool ThirdUp>
QUILL_AVX2_FMA void shiftRow(const std::uint8_t* source, std::uint8_t* target, int width, const CylinderShift& shift)
{
    const int laneWidth = width / vectorLanes * vectorLanes;
    ChunkPlanes planes;
    for (int x = 0; x < laneWidth; x += chunkPixels) {
        const int count = std::min(chunkPixels, laneWidth - x);
        unpackChunk(source + 3 * x, planes, count);
        if constexpr (Model == CylinderModel::Hsv)
            hsvLanes<SecondUp, ThirdUp>(planes, count, shift);
        else
            hlsLanes<SecondUp, ThirdUp>(planes, count, shift);
        packChunk(planes, target + 3 * x, count);
    }
    for (int x = laneWidth; x < width; ++x) {
        if constexpr (Model == CylinderModel::Hsv)
            hsvTail<SecondUp, ThirdUp>(source + 3 * x, target + 3 * x, shift);
        else
            hlsTail<SecondUp, ThirdUp>(source + 3 * x, target + 3 * x, shift);
    }
}

template <CylinderModel Model> CylinderRow rowFor(const CylinderShift& shift)
{
    if (shift.second >= 0.0f)
        return shift.third >= 0.0f ? shiftRow<Model, true, true> : shiftRow<Model, true, false>;
    return shift.third >= 0.0f ? shiftRow<Model, false, true> : shiftRow<Model, false, false>;
}

} // namespace

CylinderRow cylinderRowFor(CylinderModel model, const CylinderShift& shift)
{
    return model == CylinderModel::Hsv ? rowFor<CylinderModel::Hsv>(shift) : rowFor<CylinderModel::Hls>(shift);
}

bool cylinderRowsMatchOpenCv()
{
    static const bool matches = cv::checkHardwareSupport(CV_CPU_AVX2) && cv::checkHardwareSupport(CV_CPU_FMA3);
    return matches;
}

} // namespace quill
