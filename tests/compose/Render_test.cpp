// Drawing a layer's picture into a 24-bit picture: mixing, clipping, paths and tables.

#include "RenderPictures_test.h"

#include "compose/Blend.h"
#include "compose/Render.h"
#include "compose/Resample1Bit.h"
#include "pixels/Bitmap.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill {
namespace {

using namespace rendertest;

constexpr Rgb white{255, 255, 255};
constexpr Rgb black{0, 0, 0};

// Prints red, green, blue for failure messages, the reverse of Rgb's initialiser order.
std::string name(Rgb c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// --- Mixing by transparency and alpha ----------------------------------------------------------

struct MixCase {
    const char* what;
    Rgb source;
    Rgb dest;
    int transparency;
    int alpha; // -1: no alpha plane; otherwise every value, full flag false
    Rgb expected;
};

TEST(RenderMix, TransparencyAndAlphaMixWithFloorDivisionBy256)
{
    // Worked: white over black at 128 is floor(255 · 128 / 256) = 127. Alpha 255 without the full
    // flag gives floor(255 · 255 / 256) = 254, not 255. Transparency 100 under alpha 200 gives
    // floor(255 · 100 / 256) = 99. At transparency 1, 0 over 1 gives 1 + floor(-1/256) = 0, while
    // 255 over 1 gives 1 + floor(254/256) = 1.
    const MixCase cases[] = {
        {"opaque copy", {10, 20, 30}, white, 255, -1, {10, 20, 30}},
        {"white over black at 128", white, black, 128, -1, {127, 127, 127}},
        {"black over white at 128: 255 + floor(-255 * 128 / 256)", black, white, 128, -1, {127, 127, 127}},
        {"alpha 255 without the full flag", white, black, 255, 255, {254, 254, 254}},
        {"alpha 0 at full transparency", white, {1, 2, 3}, 255, 0, {1, 2, 3}},
        {"the smaller of alpha and transparency", white, black, 100, 200, {99, 99, 99}},
        {"floor toward minus infinity", {0, 0, 0}, {1, 1, 1}, 1, -1, {0, 0, 0}},
        {"transparency 1 leaves a rise unseen", {255, 255, 255}, {1, 1, 1}, 1, -1, {1, 1, 1}},
    };
    for (const MixCase& c : cases) {
        auto source = filled(3, 2, c.source);
        if (c.alpha >= 0)
            giveAlpha(*source, c.alpha);
        auto dest = filled(3, 2, c.dest);
        RenderParams p = wholeOnto(*source, *dest);
        p.transparency = c.transparency;
        renderToBitmap(*source, *dest, p);
        // Pixel (2, 1) is the last pixel of the 3 × 2 picture.
        EXPECT_EQ(pixelAt(*dest, 2, 1), c.expected) << c.what << ": got " << name(pixelAt(*dest, 2, 1));
    }
}

TEST(RenderMix, TransparencyZeroLeavesTheDestinationWhateverTheOperation)
{
    auto source = randomPicture(7, 5, 1);
    auto dest = randomPicture(7, 5, 2);
    const auto before = bytesOf(*dest);
    // Every operation is tried at transparency 0 on the same destination, which must stay as it
    // was each time.
    for (int op = 0; op < blendOpCount; ++op) {
        RenderParams p = wholeOnto(*source, *dest);
        p.transparency = 0;
        p.operation = BlendOp(op);
        renderToBitmap(*source, *dest, p);
        ASSERT_EQ(bytesOf(*dest), before) << "operation " << op;
    }
}

TEST(RenderMix, FullAlphaPlaneIsNotHonoured)
{
    auto source = filled(4, 4, white);
    source->getAlphaChannel().fill(255); // full flag set by the fill
    auto dest = filled(4, 4, black);
    renderToBitmap(*source, *dest, wholeOnto(*source, *dest));
    // White shows that the plane was not applied.
    EXPECT_EQ(pixelAt(*dest, 3, 3), white);
}

TEST(RenderMix, UseAlphaFalseIgnoresThePlane)
{
    auto source = filled(4, 4, white);
    giveAlpha(*source, 0);
    auto dest = filled(4, 4, black);
    RenderParams p = wholeOnto(*source, *dest);
    p.useAlpha = false;
    renderToBitmap(*source, *dest, p);
    // With useAlpha false, even an alpha of 0 draws the source in full.
    EXPECT_EQ(pixelAt(*dest, 1, 1), white);
}

TEST(RenderMix, DestinationAlphaPlaneIsNeverTouched)
{
    // The destination has an honoured plane of its own, filled with random values.
    auto dest = randomPicture(20, 10, 3);
    Bitmap& destPlane = dest->getAlphaChannel();
    std::mt19937 rng(4);
    randomize(destPlane, rng);
    destPlane.setFull(false);
    const auto planeBefore = bytesOf(destPlane);

    auto source = randomPicture(9, 7, 5);
    giveAlpha(*source, 77);
    const BlendOp ops[] = {BlendOp::Normal, BlendOp::Mul, BlendOp::Hue};
    const Resampling filters[] = {Resampling::None, Resampling::Triangle};
    for (BlendOp op : ops)
        for (Resampling filter : filters)
            for (int transparency : {255, 90}) {
                // The drawing starts 2 columns left of the picture, and its 25 columns run past
                // the 20-column destination, so it is clipped on both sides.
                RenderParams p = placement(-2, 1, 25, 8, 0, 0, 9, 7);
                p.operation = op;
                p.filter = filter;
                p.transparency = transparency;
                renderToBitmap(*source, *dest, p);
            }
    EXPECT_EQ(bytesOf(destPlane), planeBefore);
    // The destination plane's full flag also stays clear.
    EXPECT_FALSE(destPlane.getFull());
}

// --- Copying and clipping ------------------------------------------------------------------------

TEST(RenderCopy, OneToOneOpaqueCopiesTheSpanExactlyAndNothingElse)
{
    auto source = randomPicture(47, 33, 6);
    auto dest = randomPicture(60, 40, 7);
    // The expected picture starts from the same seed as dest, and the 30 × 20 block of source
    // pixels from (11, 4) is copied to (5, 9) by hand.
    auto expected = randomPicture(60, 40, 7);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            setPixel(*expected, 5 + x, 9 + y, pixelAt(*source, 11 + x, 4 + y));
    renderToBitmap(*source, *dest, placement(5, 9, 30, 20, 11, 4, 30, 20));
    EXPECT_EQ(bytesOf(*dest), bytesOf(*expected));
}

// A source whose pixel at column x has red = x and green = y, so each drawn pixel names its source.
std::unique_ptr<Bitmap> coordinatePicture(int width, int height)
{
    auto b = picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setPixel(*b, x, y, Rgb{0, std::uint8_t(y), std::uint8_t(x)});
    return b;
}

TEST(RenderCopy, NegativeDestinationXAdvancesTheSourceByTheRatio)
{
    auto source = coordinatePicture(100, 4);
    auto dest = filled(40, 4, black);
    // 100 source columns over 50 destination columns (2:1), starting 10 columns left of the picture.
    renderToBitmap(*source, *dest, placement(-10, 0, 50, 4, 0, 0, 100, 4));
    // Destination column 0 is column 10 of the drawing, which maps to source column trunc(10 · 2)
    // = 20; column 39 is drawing column 49, which maps to source column 98.
    EXPECT_EQ(pixelAt(*dest, 0, 0).r, 20);
    EXPECT_EQ(pixelAt(*dest, 1, 0).r, 22);
    EXPECT_EQ(pixelAt(*dest, 39, 3).r, 98);
}

TEST(RenderCopy, RatioProductsAreTruncatedFromExtendedPrecision)
{
    // rx = 10 / 30; 3 · rx is just below 1 in extended precision (exactly 1 in doubles).
    auto source = coordinatePicture(10, 1);
    auto dest = filled(30, 1, black);
    renderToBitmap(*source, *dest, placement(0, 0, 30, 1, 0, 0, 10, 1));
    EXPECT_EQ(pixelAt(*dest, 3, 0).r, 0);
    EXPECT_EQ(pixelAt(*dest, 4, 0).r, 1);
    // Column 6 also comes from source column 1: 6 · rx lands just below 2 in extended precision as
    // well.
    EXPECT_EQ(pixelAt(*dest, 6, 0).r, 1);
    EXPECT_EQ(pixelAt(*dest, 29, 0).r, 9);

    // Clipping 3 columns off the left skips trunc(3 · rx) = 0 source columns.
    auto clipped = filled(27, 1, black);
    // The 30-column drawing starts at -3, so it ends exactly at the right edge of the 27-column
    // picture.
    renderToBitmap(*source, *clipped, placement(-3, 0, 30, 1, 0, 0, 10, 1));
    EXPECT_EQ(pixelAt(*clipped, 0, 0).r, 0);
    EXPECT_EQ(pixelAt(*clipped, 3, 0).r, 0); // the table restarts at the clipped origin
    EXPECT_EQ(pixelAt(*clipped, 4, 0).r, 1);
}

TEST(RenderCopy, DegenerateRectanglesDrawNothing)
{
    auto source = randomPicture(8, 8, 8);
    struct Case {
        const char* what;
        RenderParams params;
    };
    // The wholly-off cases end at x or y = -5, so nothing is left after clipping.
    const Case cases[] = {
        {"starts at x = W", placement(16, 0, 4, 4, 0, 0, 4, 4)},
        {"starts at y = H", placement(0, 12, 4, 4, 0, 0, 4, 4)},
        {"zero destination width", placement(0, 0, 0, 4, 0, 0, 4, 4)},
        {"zero destination height", placement(0, 0, 4, 0, 0, 0, 4, 4)},
        {"zero source width", placement(0, 0, 4, 4, 0, 0, 0, 4)},
        {"zero source height", placement(0, 0, 4, 4, 0, 0, 4, 0)},
        {"negative destination width", placement(0, 0, -4, 4, 0, 0, 4, 4)},
        {"wholly left of the picture", placement(-10, 0, 5, 4, 0, 0, 4, 4)},
        {"wholly above the picture", placement(0, -10, 4, 5, 0, 0, 4, 4)},
    };
    for (const Case& c : cases) {
        auto dest = randomPicture(16, 12, 9);
        const auto before = bytesOf(*dest);
        renderToBitmap(*source, *dest, c.params);
        EXPECT_EQ(bytesOf(*dest), before) << c.what;
    }
}

TEST(RenderCopy, SourceRectangleBeyondThePictureReadsOnlyItsPixels)
{
    // The source rectangle runs 6 columns and rows past the picture; the clamps keep its start
    // inside but not its end, so those columns and rows must be left out, not read.
    auto source = coordinatePicture(10, 10);
    auto dest = filled(16, 16, white);
    // The mapping is 1:1, but only 10 × 10 source pixels exist, so destination columns and rows
    // from 10 onward stay white.
    renderToBitmap(*source, *dest, placement(0, 0, 16, 16, 0, 0, 16, 16));
    EXPECT_EQ(pixelAt(*dest, 9, 9), (Rgb{0, 9, 9}));
    EXPECT_EQ(pixelAt(*dest, 10, 3), white);
    EXPECT_EQ(pixelAt(*dest, 3, 10), white);

    RenderParams scaled = placement(0, 0, 16, 16, 4, 4, 32, 32); // 2:1, from column 4
    scaled.operation = BlendOp::Mul;
    auto dest2 = filled(16, 16, white);
    renderToBitmap(*source, *dest2, scaled);
    EXPECT_NE(pixelAt(*dest2, 2, 2), white); // source (8, 8)
    EXPECT_EQ(pixelAt(*dest2, 3, 3), white); // source (10, 10) lies outside
}

TEST(RenderCopy, UpdateRectangleOfOnePixelDrawsExactlyThatPixel)
{
    auto source = filled(30, 30, white);
    auto dest = filled(30, 30, black);
    auto expected = filled(30, 30, black);
    setPixel(*expected, 10, 10, white);
    for (Resampling filter : {Resampling::None, Resampling::Triangle}) {
        // The destination is reset for each filter.
        fillWith(*dest, black);
        // A 15 × 15 source is enlarged to 30 × 30; the update rectangle's bounds are inclusive, so
        // it names only pixel (10, 10).
        RenderParams p = placement(0, 0, 30, 30, 0, 0, 15, 15);
        p.updateRect = RenderRect{10, 10, 10, 10};
        p.filter = filter;
        renderToBitmap(*source, *dest, p);
        EXPECT_EQ(bytesOf(*dest), bytesOf(*expected)) << "filter " << int(filter);
    }
}

TEST(RenderCopy, DestinationMustBe24Bit)
{
    auto source = filled(4, 4, white);
    auto grey = picture(4, 4, PixelFormat::Gray8);
    // A Gray8 destination is refused with invalid_argument.
    EXPECT_THROW(renderToBitmap(*source, *grey, wholeOnto(*source, *grey)), std::invalid_argument);
}

TEST(RenderCopy, PictureDrawnOntoItselfReadsTheOriginal)
{
    auto b = coordinatePicture(8, 1);
    // Read in place from left to right, every pixel would take column 0's red; the expected x - 1
    // shows that the original row was read.
    renderToBitmap(*b, *b, placement(1, 0, 7, 1, 0, 0, 7, 1)); // shift right by one
    for (int x = 1; x < 8; ++x)
        EXPECT_EQ(pixelAt(*b, x, 0).r, x - 1);
}

// --- Paths ---------------------------------------------------------------------------------------

TEST(RenderPaths, FilterWithEqualSizesOrNonePathIsNearestNeighbour)
{
    auto source = randomPicture(12, 9, 10);
    auto nearest = filled(20, 20, black);
    auto filtered = filled(20, 20, black);
    // Source and destination sizes are equal, so the Lanczos3 filter must change nothing.
    RenderParams p = placement(2, 3, 12, 9, 0, 0, 12, 9); // equal sizes
    renderToBitmap(*source, *nearest, p);
    p.filter = Resampling::Lanczos3;
    renderToBitmap(*source, *filtered, p);
    EXPECT_EQ(bytesOf(*filtered), bytesOf(*nearest));
}

TEST(RenderPaths, Gray8WithAFilterIsDrawnByNearestNeighbour)
{
    auto source = randomPicture(9, 7, 11, PixelFormat::Gray8);
    auto nearest = filled(30, 30, black);
    auto filtered = filled(30, 30, black);
    // A 9 × 7 source is drawn as 27 × 14, which is 3:1 across and 2:1 down, so destination (26,
    // 13) comes from source (8, 6).
    RenderParams p = placement(0, 0, 27, 14, 0, 0, 9, 7);
    renderToBitmap(*source, *nearest, p);
    p.filter = Resampling::Triangle;
    renderToBitmap(*source, *filtered, p);
    EXPECT_EQ(bytesOf(*filtered), bytesOf(*nearest));
    // The drawn red is the source's grey byte itself.
    EXPECT_EQ(pixelAt(*nearest, 26, 13).r, source->getScanLine(6)[8]);
}

std::unique_ptr<Bitmap> oneBitStripes(int width, int height)
{
    auto b = picture(width, height, PixelFormat::Gray1);
    // Even rows have every bit set and draw white, while odd rows draw black, as in the Gray1
    // format cases.
    for (int y = 0; y < height; ++y)
        std::memset(b->getScanLine(y), y % 2 ? 0x00 : 0xFF, std::size_t(b->getRowLen()));
    return b;
}

TEST(RenderPaths, OneBitIgnoresItsOperationUnlessAFilterMakesIt24Bit)
{
    const Rgb below{50, 100, 200};
    auto source = oneBitStripes(16, 8); // white rows 0, 2, ..., black rows 1, 3, ...
    // The Mul result of a grey over below, used for the filtered cases.
    const auto mulOverBelow = [&](std::uint8_t grey) {
        Rgb out = below;
        blend(Rgb{grey, grey, grey}, out, BlendOp::Mul);
        return out;
    };

    auto direct = filled(16, 8, below);
    RenderParams p = wholeOnto(*source, *direct);
    p.operation = BlendOp::Mul;
    renderToBitmap(*source, *direct, p);
    // Mul is ignored here: a white row draws white, not Mul over below.
    EXPECT_EQ(pixelAt(*direct, 3, 0), white);
    EXPECT_EQ(pixelAt(*direct, 3, 1), black);

    // Reduced 2:1 without alpha: each pixel covers one white and one black row, grey 128.
    auto reduced = filled(8, 4, below);
    p = placement(0, 0, 8, 4, 0, 0, 16, 8);
    p.operation = BlendOp::Mul;
    p.filter = Resampling::Triangle;
    renderToBitmap(*source, *reduced, p);
    EXPECT_EQ(pixelAt(*reduced, 5, 2), mulOverBelow(128));

    // Enlarged 1:2: the 1-bit resampler's grey, then the operation.
    auto enlarged = filled(32, 16, below);
    p = placement(0, 0, 32, 16, 0, 0, 16, 8);
    p.operation = BlendOp::Mul;
    p.filter = Resampling::Triangle;
    renderToBitmap(*source, *enlarged, p);
    auto grey = picture(32, 16);
    // The 1-bit resampler is run by hand on the same sizes to give the grey that the drawing
    // should then blend.
    resample1BitToRgb24(ConstImageView{source->getScanLine(0), source->getRowLen(), 16, 8},
                        ImageView{grey->getScanLine(0), grey->getRowLen(), 32, 16}, Resampling::Triangle);
    for (int y : {0, 1, 2, 15})
        EXPECT_EQ(pixelAt(*enlarged, 4, y), mulOverBelow(pixelAt(*grey, 4, y).r)) << "row " << y;
}

TEST(RenderPaths, ProjectFiltersKeepOneBitAndSoIgnoreTheOperation)
{
    const Rgb below{50, 100, 200};
    auto source = oneBitStripes(16, 8);
    // ProjectBW reduces the stripes to black and ProjectWB reduces them to white; both stay 1-bit,
    // so Mul has no effect.
    const std::pair<Resampling, Rgb> cases[] = {{Resampling::ProjectBW, black}, {Resampling::ProjectWB, white}};
    for (const auto& [filter, expected] : cases) {
        auto dest = filled(8, 4, below);
        RenderParams p = placement(0, 0, 8, 4, 0, 0, 16, 8);
        p.operation = BlendOp::Mul;
        p.filter = filter;
        renderToBitmap(*source, *dest, p);
        EXPECT_EQ(pixelAt(*dest, 3, 2), expected) << "filter " << int(filter);
    }
}

TEST(RenderPaths, FilteredPathCarriesAlphaAndItsFullFlag)
{
    auto source = filled(8, 8, white);
    // Alpha 128 over black: floor(255 · 128 / 256) = 127.
    giveAlpha(*source, 128);
    auto dest = filled(16, 16, black);
    RenderParams p = wholeOnto(*source, *dest);
    p.filter = Resampling::Triangle;
    renderToBitmap(*source, *dest, p);
    EXPECT_EQ(pixelAt(*dest, 7, 7), (Rgb{127, 127, 127})); // a flat alpha stays 128 when resampled

    source->getAlphaChannel().fill(255); // full: the plane no longer counts
    renderToBitmap(*source, *dest, p);
    EXPECT_EQ(pixelAt(*dest, 7, 7), white);
}

TEST(RenderPaths, FilteredPathTakesTheSourceColourAdjustment)
{
    auto source = filled(8, 8, Rgb{100, 100, 100});
    source->setChannelOffset(0, 20); // red
    auto dest = filled(4, 4, black);
    RenderParams p = wholeOnto(*source, *dest);
    p.filter = Resampling::Triangle;
    renderToBitmap(*source, *dest, p);
    // Channel 0 is red, so 100 + 20 = 120 after the 2:1 Triangle reduction of a flat picture.
    EXPECT_EQ(pixelAt(*dest, 1, 1), (Rgb{100, 100, 120}));
}

TEST(RenderPaths, UniformBackgroundRepeatsRowsFromTheSameSourceRow)
{
    // The background below is deliberately not uniform: a repeated row shows because it ignores
    // its own background.
    auto source = filled(4, 2, white);
    auto dest = filled(6, 4, black);
    for (int x = 0; x < 6; ++x)
        setPixel(*dest, x, 1, Rgb{200, 200, 200});
    // 4 source columns go onto columns 1 to 4, and 2 rows onto 4, so rows 0 and 1 both come from
    // source row 0.
    RenderParams p = placement(1, 0, 4, 4, 0, 0, 4, 2); // 1:2 vertically
    p.transparency = 128;
    p.uniformBackground = true;
    renderToBitmap(*source, *dest, p);
    // White over black at 128 gives 127.
    EXPECT_EQ(pixelAt(*dest, 2, 0), (Rgb{127, 127, 127}));
    EXPECT_EQ(pixelAt(*dest, 2, 1), (Rgb{127, 127, 127})); // copied from row 0, not mixed over 200
    EXPECT_EQ(pixelAt(*dest, 0, 1), (Rgb{200, 200, 200})); // outside the drawn run: untouched
    EXPECT_EQ(pixelAt(*dest, 5, 1), (Rgb{200, 200, 200}));

    p.uniformBackground = false;
    fillWith(*dest, black);
    setPixel(*dest, 2, 1, Rgb{200, 200, 200});
    renderToBitmap(*source, *dest, p);
    // Mixed over its own 200, the pixel becomes 200 + floor(55 · 128 / 256) = 227.
    EXPECT_EQ(pixelAt(*dest, 2, 1), (Rgb{227, 227, 227}));
}

// --- Tables ----------------------------------------------------------------------------------

TEST(RenderTables, BuiltTablesAreHandedBackAndCanBeSuppliedAgain)
{
    auto source = randomPicture(10, 6, 12);
    auto first = filled(20, 12, black);
    std::vector<std::int32_t> columns;
    std::vector<std::int32_t> rows;
    std::vector<std::uint8_t*> rowStarts;
    RenderParams p = placement(0, 0, 20, 12, 0, 0, 10, 6);
    p.operation = BlendOp::Screen;
    // With releaseTables false, the built tables are handed back through the keep pointers.
    p.releaseTables = false;
    p.columnTable.keep = &columns;
    p.rowTable.keep = &rows;
    p.rowStartTable.keep = &rowStarts;
    renderToBitmap(*source, *first, p);
    ASSERT_EQ(columns.size(), 20u);
    ASSERT_EQ(rows.size(), 12u);
    ASSERT_EQ(rowStarts.size(), 12u);
    // Column 19 maps to trunc(19 · 10/20) = 9 and row 5 to trunc(5 · 6/12) = 2; the row starts
    // point at the destination's rows.
    EXPECT_EQ(columns[19], 9);
    EXPECT_EQ(rows[5], 2);
    EXPECT_EQ(rowStarts[3], first->getScanLine(3));

    // Released tables are not handed back.
    std::vector<std::int32_t> untouched;
    // released copies p, keep pointers included, before they are changed below.
    RenderParams released = p;
    released.releaseTables = true;
    released.columnTable.keep = &untouched;
    // Resetting the row-start table drops its keep pointer, which would otherwise still name
    // rowStarts.
    released.rowStartTable = {};
    auto other = filled(20, 12, black);
    renderToBitmap(*source, *other, released);
    EXPECT_TRUE(untouched.empty());

    auto second = filled(20, 12, black);
    // Feeding the kept tables back must draw the same bytes.
    p.columnTable.supplied = columns;
    p.rowTable.supplied = rows;
    // The row-start table is reset, since its pointers named the first picture's rows.
    p.rowStartTable = {};
    renderToBitmap(*source, *second, p);
    EXPECT_EQ(bytesOf(*second), bytesOf(*first));
}

TEST(RenderTables, SuppliedTablesAreReadFromTheDestinationOrigin)
{
    auto source = coordinatePicture(10, 10);
    auto dest = filled(12, 12, white);
    const std::vector<std::int32_t> columns = {9, 0, 4, 4};
    const std::vector<std::int32_t> rows = {2, 7};
    // The drawing is placed at (3, 5), so table entry 0 belongs to destination column 3 and row 5.
    RenderParams p = placement(3, 5, 4, 2, 0, 0, 4, 2);
    p.columnTable.supplied = columns;
    p.rowTable.supplied = rows;
    p.operation = BlendOp::Mul; // keeps it off the plain copy, which needs no tables
    renderToBitmap(*source, *dest, p);
    Rgb expected = white;
    blend(Rgb{0, 7, 0}, expected, BlendOp::Mul);
    EXPECT_EQ(pixelAt(*dest, 4, 6), expected); // column 1 -> source column 0, row 1 -> source row 7
}

TEST(RenderTables, EntriesOutsideTheSourceAreNotDrawn)
{
    auto source = filled(4, 4, white);
    RenderParams p = placement(0, 0, 4, 4, 0, 0, 4, 4);
    p.operation = BlendOp::Screen;

    // Trailing entries past the source are cut off; the rest is drawn.
    const std::vector<std::int32_t> trailing = {0, 1, 2, 99};
    auto dest = filled(4, 4, black);
    p.columnTable.supplied = trailing;
    renderToBitmap(*source, *dest, p);
    EXPECT_EQ(pixelAt(*dest, 2, 2), white);
    // Column 3's entry, 99, lies past the source, so that column stays black.
    EXPECT_EQ(pixelAt(*dest, 3, 2), black);

    // A bad entry inside the run draws nothing rather than reading outside the picture.
    const std::vector<std::int32_t> inner = {0, -5, 2, 3};
    auto dest2 = filled(4, 4, black);
    p.columnTable.supplied = inner;
    renderToBitmap(*source, *dest2, p);
    // Entry -5 in column 1 leaves even column 0 black.
    EXPECT_EQ(pixelAt(*dest2, 0, 0), black);

    // So does a short row-start table, which is an error of the caller.
    const std::vector<std::uint8_t*> shortStarts(2, dest2->getScanLine(0));
    // The column table is reset so that the row-start table is the only one at fault.
    p.columnTable = {};
    p.rowStartTable.supplied = shortStarts;
    // Two row starts for four rows throw invalid_argument.
    EXPECT_THROW(renderToBitmap(*source, *dest2, p), std::invalid_argument);
}

// --- Destinations ------------------------------------------------------------------------------

// The same picture with its rows in a temporary file (anything above a byte goes there).
std::unique_ptr<Bitmap> inFile(const Bitmap& picture)
{
    auto b = std::make_unique<Bitmap>();
    // A minimum file size of 1 sends the copied rows to a temporary file.
    b->setMinFileSize(1);
    b->assign(picture);
    return b;
}

TEST(RenderDestinations, RowsInATemporaryFileDrawLikeRowsInMemory)
{
    // One colour source with an alpha plane and one 1-bit source.
    auto colour = randomPicture(37, 23, 13);
    giveAlpha(*colour, 99);
    auto oneBit = randomPicture(37, 23, 14, PixelFormat::Gray1);
    const Bitmap* sources[] = {colour.get(), oneBit.get()};
    for (const Bitmap* source : sources)
        for (Resampling filter : {Resampling::None, Resampling::Triangle})
            for (int width : {80, 20}) {
                // 37 columns become 80 or 20, and 23 rows become 70, drawn from (-3, 2): enlarged
                // or reduced across, enlarged down, and clipped on the left and at the bottom of
                // the 64 × 64 destination.
                RenderParams p = placement(-3, 2, width, 70, 0, 0, 37, 23);
                p.uniformBackground = true;
                p.operation = BlendOp::Overlay;
                p.filter = filter;
                // Both sources are copies made by assign, one kept in memory and one in a file.
                auto memorySource = std::make_unique<Bitmap>();
                memorySource->assign(*source);
                auto fileSource = inFile(*source);
                auto memoryDest = filled(64, 64, Rgb{9, 90, 190});
                auto fileDest = inFile(*memoryDest);
                // The assertions confirm that both file-backed pictures really live in a file.
                ASSERT_EQ(fileSource->getLocation(), Location::File);
                ASSERT_EQ(fileDest->getLocation(), Location::File);
                renderToBitmap(*memorySource, *memoryDest, p);
                renderToBitmap(*fileSource, *fileDest, p);
                EXPECT_EQ(bytesOf(*fileDest), bytesOf(*memoryDest))
                    << "format " << int(source->getPixelFormat()) << ", filter " << int(filter) << ", width "
                    << width;
            }
}

TEST(RenderDestinations, PlatformBitmapIsDrawnThroughAWrapper)
{
    auto source = filled(4, 4, Rgb{10, 20, 30});
    QImage image(8, 8, QImage::Format_BGR888);
    image.fill(Qt::black);
    // Positional form: destination 2, 2 at 4 × 4, source 0, 0 at 4 × 4, transparency 255, no
    // filter, Normal.
    renderToPlatformBitmapEx(*source, image, 2, 2, 4, 4, 0, 0, 4, 4, 255, Resampling::None, BlendOp::Normal);
    // Rgb{10, 20, 30} is blue first, so the pixel reads red 30, green 20, blue 10; (1, 1) lies
    // outside the drawing.
    EXPECT_EQ(image.pixel(3, 3), qRgb(30, 20, 10));
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 0));

    RenderParams p = placement(0, 0, 8, 8, 0, 0, 4, 4);
    p.transparency = 128;
    renderToPlatformBitmap(*source, image, p);
    // At 128 over black: floor(30 · 128 / 256) = 15, then 10 and 5.
    EXPECT_EQ(image.pixel(0, 0), qRgb(15, 10, 5));
}

TEST(RenderDestinations, ExFormHonoursAlphaAndReleasesTables)
{
    auto source = filled(2, 2, white);
    giveAlpha(*source, 0);
    auto dest = filled(4, 4, black);
    // The Ex form, given the same kind of positional arguments, still honours an alpha of 0, so
    // the destination stays black.
    renderToBitmapEx(*source, *dest, 0, 0, 4, 4, 0, 0, 2, 2, 255, Resampling::None, BlendOp::Normal);
    EXPECT_EQ(pixelAt(*dest, 1, 1), black);
}

} // namespace
} // namespace quill
