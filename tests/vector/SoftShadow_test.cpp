#include "vector/SoftShadow.h"

#include "pixels/Bitmap.h"

#include <gtest/gtest.h>

#include <memory>

namespace quill {
namespace {

constexpr Rgb ground{30, 20, 10};
constexpr Rgb ink{0, 0, 200};

// An 80 × 60 work buffer with no coverage except a fully covered 10 × 10 block at (35, 25).
std::unique_ptr<Bitmap> workWithBlock()
{
    auto work = std::make_unique<Bitmap>();
    work->setLocation(Location::PlatformBitmap);
    work->allocate(80, 60, PixelFormat::Rgb24);
    work->fill(double(makeColor(ground.r, ground.g, ground.b)));
    Bitmap& alpha = work->getAlphaChannel();
    alpha.fill(0);
    for (int y = 25; y <= 34; ++y)
        for (int x = 35; x <= 44; ++x) {
            alpha.getScanLine(y)[x] = 255;
            reinterpret_cast<Rgb*>(work->getScanLine(y))[x] = ink;
        }
    return work;
}

Rgb colourAt(Bitmap& b, int x, int y)
{
    return reinterpret_cast<Rgb*>(b.getScanLine(y))[x];
}
int alphaAt(Bitmap& b, int x, int y)
{
    return b.getAlphaChannel().getScanLine(y)[x];
}

constexpr PixelRegion block{35, 25, 44, 34};

// Radius 3, no offsets: margin 15. The block keeps its colour and coverage; around it the colour
// turns black with a coverage that falls off with distance and ends 7 pixels (half the margin)
// out; nothing outside the block grown by the margin changes.
TEST(SoftShadow, HaloAroundTheCoverage)
{
    auto work = workWithBlock();
    EXPECT_EQ(applySoftShadow(*work, 3.0, 0, 0, block), 15);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool inBlock = x >= 35 && x <= 44 && y >= 25 && y <= 34;
            const bool inGrown = x >= 20 && x <= 59 && y >= 10 && y <= 49;
            const bool inBlurred = x >= 28 && x <= 51 && y >= 18 && y <= 41;
            if (inBlock) {
                ASSERT_EQ(alphaAt(*work, x, y), 255) << x << "," << y;
                ASSERT_EQ(colourAt(*work, x, y), ink);
            } else if (inGrown) {
                ASSERT_EQ(colourAt(*work, x, y), Rgb{}) << x << "," << y;
                if (!inBlurred) {
                    ASSERT_EQ(alphaAt(*work, x, y), 0) << x << "," << y;
                }
            } else {
                ASSERT_EQ(colourAt(*work, x, y), ground) << x << "," << y;
                ASSERT_EQ(alphaAt(*work, x, y), 0);
            }
        }
    EXPECT_GT(alphaAt(*work, 45, 30), 80);
    EXPECT_GT(alphaAt(*work, 45, 30), alphaAt(*work, 47, 30));
    EXPECT_GT(alphaAt(*work, 47, 30), alphaAt(*work, 50, 30));
    EXPECT_GT(alphaAt(*work, 50, 30), 0);
    EXPECT_EQ(alphaAt(*work, 45, 30), alphaAt(*work, 34, 30)) << "centred under the block";
}

// An offset moves the blurred coverage and widens the margin by twice the offset.
TEST(SoftShadow, OffsetShiftsTheShadow)
{
    auto work = workWithBlock();
    EXPECT_EQ(applySoftShadow(*work, 3.0, 4, 0, block), 23);
    EXPECT_GT(alphaAt(*work, 47, 30), alphaAt(*work, 32, 30));
    EXPECT_EQ(alphaAt(*work, 40, 30), 255);
}

} // namespace
} // namespace quill
