/*
 * Checks that drawing a layer gives the same destination bytes whatever the number of threads, and
 * that RowBandDrawing's bands, drawn in any order, give the same pixels as one drawing made at
 * once. drawn turns a BandCase into seeded source and destination pictures, draws under a given
 * thread count and returns the bytes. The parameterised test compares two and three threads
 * against one. bandCases pairs every blend operation with each Cover kind and adds scaled,
 * filtered, grey, uniform-background and update-rectangle drawings. The last test shows which
 * drawings prepare refuses to band.
 */
#include "compose/RenderPictures_test.h"

#include "pixels/ParallelBands.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quill {
namespace {

using namespace rendertest;

// Tall enough that two or three threads cut the drawing into bands.
constexpr int destWidth = 200;
constexpr int destHeight = 330;

// Opaque draws at transparency 255 with no plane, Transparency draws at 97, and AlphaPlane gives
// the source a random plane whose full flag is cleared so that it is honoured.
enum class Cover { Opaque, Transparency, AlphaPlane };

// The fields after operation have defaults, so the short initialisers in bandCases give an
// unfiltered 24-bit source over a random background with no update rectangle.
struct BandCase {
    std::string name;
    int sourceWidth;
    int sourceHeight;
    Cover cover;
    BlendOp operation;
    Resampling filter = Resampling::None;
    bool uniformBackground = false;
    std::optional<RenderRect> updateRect = std::nullopt;
    PixelFormat format = PixelFormat::Rgb24;
};

// Lets gtest print a failing case by its name alone instead of its fields.
void PrintTo(const BandCase& c, std::ostream* out)
{
    *out << c.name;
}

// Every seed is fixed (7 for the source, 3 for its plane, 11 for the destination), so two calls
// with the same case differ only in the thread count.
std::vector<std::uint8_t> drawn(const BandCase& c, int threads)
{
    // The count is set before any picture is made, and the scope object lives until the bytes are
    // taken.
    ScopedThreadCount scope(threads);
    auto source = randomPicture(c.sourceWidth, c.sourceHeight, 7, c.format);
    if (c.cover == Cover::AlphaPlane) {
        Bitmap& plane = source->getAlphaChannel();
        std::mt19937 rng(3);
        randomize(plane, rng);
        plane.setFull(false);
    }
    // With the flag set, the destination is one colour, as the flag states; otherwise it is
    // random.
    auto dest = c.uniformBackground ? filled(destWidth, destHeight, Rgb{40, 90, 200}) : randomPicture(destWidth, destHeight, 11);
    RenderParams p = wholeOnto(*source, *dest);
    p.transparency = c.cover == Cover::Transparency ? 97 : 255;
    p.operation = c.operation;
    p.filter = c.filter;
    p.uniformBackground = c.uniformBackground;
    p.updateRect = c.updateRect;
    renderToBitmap(*source, *dest, p);
    // bytesOf leaves out row padding, so only pixel bytes are compared.
    return bytesOf(*dest);
}

std::vector<BandCase> bandCases()
{
    std::vector<BandCase> cases;
    // One case per operation and coverage, all drawn 1:1; for example, operation 3 with AlphaPlane
    // is named op3_cover2.
    for (int op = 0; op < blendOpCount; ++op)
        for (Cover cover : {Cover::Opaque, Cover::Transparency, Cover::AlphaPlane})
            cases.push_back({"op" + std::to_string(op) + "_cover" + std::to_string(int(cover)), destWidth,
                             destHeight, cover, BlendOp(op)});
    cases.push_back({"copy", destWidth, destHeight, Cover::Opaque, BlendOp::Normal});
    // A 70 × 110 source over the 200 × 330 destination enlarges it; the 450 × 700 source below
    // shrinks.
    cases.push_back({"enlarged", 70, 110, Cover::AlphaPlane, BlendOp::Screen});
    cases.push_back({"enlargedUniform", 70, 110, Cover::Opaque, BlendOp::Normal, Resampling::None, true});
    cases.push_back({"reduced", 450, 700, Cover::Transparency, BlendOp::Mul});
    cases.push_back({"filtered", 90, 150, Cover::AlphaPlane, BlendOp::Overlay, Resampling::Bicubic});
    // A 150 × 400 Gray8 source is enlarged across and shrunk down.
    cases.push_back({"grey", 150, 400, Cover::Transparency, BlendOp::Hue, Resampling::None, false, std::nullopt,
                     PixelFormat::Gray8});
    // The rectangle limits which rows may change, so some bands can hold no updated row.
    cases.push_back({"updateRect", destWidth, destHeight, Cover::AlphaPlane, BlendOp::SoftLight, Resampling::None,
                     false, RenderRect{13, 41, 150, 297}});
    return cases;
}

class RenderBands : public ::testing::TestWithParam<BandCase> {};

// Every row is drawn on its own, so the cuts between bands never show.
TEST_P(RenderBands, SameBytesOnOneTwoAndThreeThreads)
{
    const auto one = drawn(GetParam(), 1);
    EXPECT_EQ(drawn(GetParam(), 2), one);
    EXPECT_EQ(drawn(GetParam(), 3), one);
}

// The case name becomes the test name, so each name must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Drawings, RenderBands, ::testing::ValuesIn(bandCases()),
                         [](const auto& info) { return info.param.name; });

// Bands of any size, in any order, give the pixels of the drawing made at once.
TEST(RowBandDrawing, BandsInAnyOrderMatchTheWholeDrawing)
{
    auto source = randomPicture(90, 120, 5);
    giveAlpha(*source, 140);
    // Both destinations come from seed 9, so they start with the same bytes.
    auto whole = randomPicture(destWidth, destHeight, 9);
    auto banded = randomPicture(destWidth, destHeight, 9);
    RenderParams p = wholeOnto(*source, *whole);
    p.operation = BlendOp::ColorBurn;
    // Starting 17 rows above the picture means the bands must also clip the top of the drawing.
    p.destY = -17;
    renderToBitmap(*source, *whole, p);

    // ASSERT stops the test before a null drawing could be used.
    const auto drawing = RowBandDrawing::prepare(*source, *banded, p);
    ASSERT_NE(drawing, nullptr);
    // Bands are half-open row ranges given out of order. Together they cover rows 0 to 329 once
    // each, while the first runs 40 rows past the bottom and the last lies wholly above the
    // picture.
    for (const auto& [first, end] : {std::pair{200, destHeight + 40}, {0, 1}, {1, 8}, {100, 200}, {8, 100}, {-5, 0}})
        drawing->drawBand(first, end);
    EXPECT_EQ(bytesOf(*banded), bytesOf(*whole));
}

// A filtered drawing resamples the whole span first, and rows in a temporary file are mapped one
// at a time: neither can be cut into bands.
TEST(RowBandDrawing, FilteredOrFileBackedDrawingsAreNotBanded)
{
    auto source = randomPicture(50, 60, 5);
    auto dest = randomPicture(100, 120, 6);
    RenderParams p = wholeOnto(*source, *dest);
    // Any filter other than None makes prepare refuse, even at these sizes.
    p.filter = Resampling::Triangle;
    EXPECT_EQ(RowBandDrawing::prepare(*source, *dest, p), nullptr);
    p.filter = Resampling::None;
    EXPECT_NE(RowBandDrawing::prepare(*source, *dest, p), nullptr);

    Bitmap onFile;
    // A minimum file size of 0 sends the rows to a temporary file, which the assertion confirms.
    onFile.setMinFileSize(0);
    onFile.allocate(50, 60, PixelFormat::Rgb24);
    ASSERT_EQ(onFile.getLocation(), Location::File);
    EXPECT_EQ(RowBandDrawing::prepare(onFile, *dest, p), nullptr);
    // A picture drawn onto itself is refused as well.
    EXPECT_EQ(RowBandDrawing::prepare(*dest, *dest, p), nullptr);
}

} // namespace
} // namespace quill
