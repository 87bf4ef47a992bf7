// The exact bytes of the filters whose kernels were rewritten for speed, pinned as checksums of
// their results on seeded noise (odd sizes, with and without an alpha plane, grey and colour).
// The checksums were taken from the OpenCV-based versions the kernels replaced: a rewrite must
// give every byte back as it was.

#include "filters/ColorShift.h"
#include "filters/Displace.h"
#include "filters/FrequencyFilter.h"
#include "filters/Rotate.h"
#include "pixels/ParallelBands.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quill {
namespace {

// A fixed seed gives the same noise on each run, which is what lets the checksums be pinned; each
// byte is uniform in 0 to 255.
cv::Mat noise(int width, int height, int type, unsigned seed)
{
    cv::Mat mat(height, width, type);
    cv::RNG rng(seed);
    rng.fill(mat, cv::RNG::UNIFORM, 0, 256);
    return mat;
}

// Every picture is 301 x 229; colour and alpha use different seeds, 7 and 11, so the alpha plane
// is not a copy of the colour bytes. Without alpha the alpha plane stays an empty Mat.
PicturePlanes noisePlanes(int channels, bool withAlpha)
{
    PicturePlanes planes{noise(301, 229, channels == 3 ? CV_8UC3 : CV_8UC1, 7), cv::Mat()};
    if (withAlpha)
        planes.alpha = noise(301, 229, CV_8UC1, 11);
    return planes;
}

// FNV-1a over the size and every pixel byte of each plane, row by row.
std::uint64_t checksum(const PicturePlanes& planes)
{
    // The 64-bit FNV offset basis; 1099511628211 is the 64-bit FNV prime, and each byte is XORed
    // in before the multiply.
    std::uint64_t hash = 14695981039346656037ull;
    auto add = [&](std::uint8_t byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    // Both planes always contribute, an empty alpha only through its extents, so a filter that
    // adds or drops an alpha plane changes the sum.
    for (const cv::Mat* plane : {&planes.color, &planes.alpha}) {
        for (const int extent : {plane->cols, plane->rows, plane->channels()})
            add(std::uint8_t(extent & 0xFF));
        for (int y = 0; y < plane->rows; ++y) {
            const std::uint8_t* row = plane->ptr(y);
            // cols * elemSize bytes per row, 903 for a 301-wide colour row, skips any padding
            // between rows, so a padded or view Mat hashes like a continuous one.
            for (std::size_t i = 0; i < plane->cols * plane->elemSize(); ++i)
                add(row[i]);
        }
    }
    return hash;
}

using Filter = std::function<void(const PicturePlanes&, PicturePlanes&)>;

// One pinned result: channels picks colour or grey noise, withAlpha whether an alpha plane is
// added, and expected is the checksum of what filter writes.
struct ChecksumCase {
    std::string name;
    int channels;
    bool withAlpha;
    Filter filter;
    std::uint64_t expected;
};

// Adapts a filter on one Mat to the two-plane signature; it reads in.color and writes out.color,
// and out.alpha is not touched.
template <typename Settings>
Filter onColor(void (*filter)(const cv::Mat&, cv::Mat&, const Settings&), Settings settings)
{
    return [filter, settings](const PicturePlanes& in, PicturePlanes& out) { filter(in.color, out.color, settings); };
}

// The same for filters that take both planes; the settings are captured by value, so each case
// holds its own copy.
template <typename Settings>
Filter onPlanes(void (*filter)(const PicturePlanes&, PicturePlanes&, const Settings&), Settings settings)
{
    return [filter, settings](const PicturePlanes& in, PicturePlanes& out) { filter(in, out, settings); };
}

const std::vector<ChecksumCase>& checksumCases()
{
    // Built once on first use and kept for the program's life, so the instantiation below and
    // every test share the same cases.
    static const std::vector<ChecksumCase> cases = {
        {"HsvDefault", 3, false, onColor(shiftHsv, HsvShift{30, 10, -10}), 0xd58f87daa625a4feull},
        {"HsvFarShifts", 3, false, onColor(shiftHsv, HsvShift{-180, -60, 75}), 0x57d411fb9e45e766ull},
        {"HsvFull", 3, false, onColor(shiftHsv, HsvShift{180, 100, -100}), 0x845292ee98c4f53full},
        {"HsvHueOnly", 3, false, onColor(shiftHsv, HsvShift{-7, 0, 0}), 0x667dd67db03b902dull},
        {"HslDefault", 3, false, onColor(shiftHsl, HslShift{30, 10, -10}), 0xf829b30297729a9aull},
        {"HslFarShifts", 3, false, onColor(shiftHsl, HslShift{-150, 80, -45}), 0xd82fee760021cfc8ull},
        {"WaveDefault", 3, true, onPlanes(applyWave, Wave{}), 0x59c1027e8dfc2207ull},
        {"WaveSlanted", 3, false, onPlanes(applyWave, Wave{12.5, 37, 30, 45}), 0x120a38bde41489c3ull},
        {"WaveUpright", 1, true, onPlanes(applyWave, Wave{40, 9, -70, 90}), 0x881c005edc598a85ull},
        {"WaveSteep", 3, true, onPlanes(applyWave, Wave{200, 2, 0, 200}), 0xd76025d9b614fadaull},
        {"RotateTransparent", 3, false, onPlanes(rotate, Rotation{30, true, true, CornerFill::Transparent, 0}), 0x7e17e5a60a1b565bull},
        {"RotateWithAlpha", 3, true, onPlanes(rotate, Rotation{-17.5, true, true, CornerFill::Transparent, 0}), 0x3eacbfa1bc29a257ull},
        {"RotateColorFill", 3, true, onPlanes(rotate, Rotation{100, true, false, CornerFill::Color, 0x00336699}), 0x8bf51ce4df1e003dull},
        {"RotateNearest", 3, false, onPlanes(rotate, Rotation{211, false, true, CornerFill::Color, 0x00102030}), 0x2b9ae11a9854e0a4ull},
        {"RotateNearestAlpha", 3, true, onPlanes(rotate, Rotation{-45, false, false, CornerFill::Transparent, 0}), 0x71666c8034c859dull},
        {"RotateGrey", 1, true, onPlanes(rotate, Rotation{7, true, true, CornerFill::Color, 0x00808080}), 0xd1d52e927c5f174dull},
        {"RotateTiny", 3, false, onPlanes(rotate, Rotation{0.01, true, false, CornerFill::Color, 0}), 0xfe6f94928866ef79ull},
        {"RotateQuarter", 3, true, onPlanes(rotate, Rotation{270, true, false, CornerFill::Color, 0}), 0xf6a4979eb177a165ull},
        {"FftLow", 3, false, onColor(filterFrequencies, FrequencyFilter{FrequencyPass::LowPass, 20}), 0xf679fb565aa94f3aull},
        {"FftHigh", 3, false, onColor(filterFrequencies, FrequencyFilter{FrequencyPass::HighPass, 20}), 0x6a442020fa29b1c9ull},
        {"FftLowWide", 3, false, onColor(filterFrequencies, FrequencyFilter{FrequencyPass::LowPass, 1}), 0x35a45c57ed07e23aull},
        {"FftHighWide", 1, false, onColor(filterFrequencies, FrequencyFilter{FrequencyPass::HighPass, 2}), 0xf28f447e1a03d12bull},
    };
    return cases;
}

class FilterChecksums : public testing::TestWithParam<ChecksumCase> {};

TEST_P(FilterChecksums, GiveTheBytesTheyAlwaysGave)
{
    const ChecksumCase& c = GetParam();
    const PicturePlanes source = noisePlanes(c.channels, c.withAlpha);
    // Each thread count gets a fresh target, and both must give the same checksum, so splitting
    // the rows into bands must not change a byte.
    for (const int threads : {1, 2}) {
        const ScopedThreadCount count(threads);
        PicturePlanes target;
        c.filter(source, target);
        EXPECT_EQ(checksum(target), c.expected) << std::hex << "0x" << checksum(target) << " on " << std::dec
                                                << threads << " thread(s)";
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterChecksums, testing::ValuesIn(checksumCases()),
                         [](const testing::TestParamInfo<ChecksumCase>& info) { return info.param.name; });

} // namespace
} // namespace quill
