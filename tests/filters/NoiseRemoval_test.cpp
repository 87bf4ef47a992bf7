// Speck removal on black-and-white pictures: what one pass removes, what it never touches.

#include "filters/NoiseRemoval.h"

#include "pixels/Bitmap.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill {
namespace {

// Rows of '#' (black, 0) and '.' (white, 1).
cv::Mat drawing(const std::vector<std::string>& rows)
{
    // Height comes from the number of strings and width from the first one; every string is
    // expected to be that long.
    cv::Mat picture(int(rows.size()), int(rows[0].size()), CV_8UC1);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            picture.at<uchar>(y, x) = rows[std::size_t(y)][std::size_t(x)] == '#' ? 0 : 1;
    return picture;
}

std::vector<std::string> rowsOf(const cv::Mat& picture)
{
    std::vector<std::string> rows;
    for (int y = 0; y < picture.rows; ++y) {
        std::string row;
        for (int x = 0; x < picture.cols; ++x)
            row += picture.at<uchar>(y, x) ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

// Draws the rows, runs removeSpecks in place on the drawing and reads it back, so the tests
// compare strings; the defaults are one pass with the full rule.
std::vector<std::string> cleaned(const std::vector<std::string>& rows, int passes = 1, bool isolatedOnly = false)
{
    cv::Mat picture = drawing(rows);
    removeSpecks(picture, passes, isolatedOnly);
    return rowsOf(picture);
}

// Pixels none of whose in-picture neighbours share their colour.
int isolatedPixels(const cv::Mat& picture)
{
    // A pixel counts when none of its up to eight in-picture neighbours has its value: a corner
    // pixel has only three to check, and the single pixel of a 1 x 1 picture always counts.
    int count = 0;
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) {
            bool alone = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx || dy) && nx >= 0 && ny >= 0 && nx < picture.cols && ny < picture.rows &&
                        picture.at<uchar>(ny, nx) == picture.at<uchar>(y, x))
                        alone = false;
                }
            count += alone;
        }
    return count;
}

TEST(NoiseRemoval, SpecksOfEitherColourGoAnywhere)
{
    // Lone black pixels, including those on the border and in the corners, and the black pair in
    // the fourth row all turn white in one pass.
    EXPECT_EQ(cleaned({"#.......",
                       "........",
                       "...#....",
                       ".....##.",
                       "#.......",
                       "......#."}),
              std::vector<std::string>(6, "........"));
    // The reverse case: a white speck inside black and one in a corner both become black.
    EXPECT_EQ(cleaned({"########",
                       "###.####",
                       "########",
                       "#######."}),
              std::vector<std::string>(4, "########"));
}

TEST(NoiseRemoval, LinesStayWholeAndBlocksKeepTheirCorners)
{
    // A one-pixel diagonal and a one-pixel cross: only the ends shorten (one pixel a pass).
    const std::vector<std::string> lines = {
        "..........",
        ".#........",
        "..#....#..",
        "...#...#..",
        "....#####.",
        ".......#..",
        ".......#..",
        ".........."};
    EXPECT_EQ(cleaned(lines), (std::vector<std::string>{
                                  "..........",
                                  "..........",
                                  "..#.......",
                                  "...#...#..",
                                  "....####..",
                                  ".......#..",
                                  "..........",
                                  ".........."}));
    const std::vector<std::string> block = {
        "..........",
        "..####....",
        "..####....",
        "..####....",
        ".........."};
    // Two passes leave a solid 4 x 3 block exactly as it was, corners included.
    EXPECT_EQ(cleaned(block, 2), block);
}

TEST(NoiseRemoval, OneBumpOnAnEdgeIsSmoothedAndIsolatedOnlyKeepsIt)
{
    const std::vector<std::string> bump = {
        "........",
        "...#....",
        "########",
        "########"};
    // The single pixel standing on the edge is removed by one full pass, yet it touches the edge
    // directly below it, so it is not isolated and isolatedOnly leaves it.
    EXPECT_EQ(cleaned(bump), (std::vector<std::string>{"........", "........", "########", "########"}));
    EXPECT_EQ(cleaned(bump, 1, true), bump);
    // A pair survives the isolated-only rule, not the full one.
    const std::vector<std::string> pair = {"......", "..##..", "......"};
    // Each pixel of the pair has the other as a neighbour, so neither is isolated and isolatedOnly
    // keeps both.
    EXPECT_EQ(cleaned(pair, 1, true), pair);
    EXPECT_EQ(cleaned(pair), std::vector<std::string>(3, "......"));
}

TEST(NoiseRemoval, NoIsolatedPixelsRemainInNoise)
{
    cv::Mat picture(41, 37, CV_8UC1);
    cv::RNG(3).fill(picture, cv::RNG::UNIFORM, 0, 2);
    // Makes sure the seed does produce isolated pixels to begin with, so the final check tests
    // something.
    ASSERT_GT(isolatedPixels(picture), 0);
    // After two passes none may remain, by the same eight-neighbour definition that isolatedPixels
    // uses.
    removeSpecks(picture, 2, false);
    EXPECT_EQ(isolatedPixels(picture), 0);
}

TEST(NoiseRemoval, WorksOnPackedBitsInPlace)
{
    // Gray1 packs eight pixels per byte, leftmost in the high bit, which is how the bit lambda
    // below reads them; a 19-wide row takes 3 bytes.
    Bitmap picture(19, 5, PixelFormat::Gray1);
    picture.fill(1); // white
    // A single black pixel at (17, 2), in the last, partly used byte of its row, which holds x 16
    // to 18; it is a speck and must turn white.
    picture.fillRect(17, 2, 17, 2, 0);
    // A black block from (2, 1) to (8, 3), crossing the byte boundary at x = 8: its corners must
    // survive while (9, 3), just outside, stays white.
    picture.fillRect(2, 1, 8, 3, 0);
    removeSpecks(picture, 2, false);
    auto bit = [&](int x, int y) { return (picture.getScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1; };
    EXPECT_EQ(bit(17, 2), 1);
    EXPECT_EQ(bit(2, 1), 0);
    EXPECT_EQ(bit(8, 3), 0);
    EXPECT_EQ(bit(9, 3), 1);
    Bitmap colour(4, 4, PixelFormat::Rgb24);
    // Any format other than one-bit is refused with invalid_argument.
    EXPECT_THROW(removeSpecks(colour, 1, false), std::invalid_argument);
}

} // namespace
} // namespace quill
