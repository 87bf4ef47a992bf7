/*
 * Removes specks from a black-and-white picture by table lookup: each pixel's eight neighbours are
 * packed into an 8-bit ring code, and a 256-entry table built once per call says whether that
 * pixel flips. Before every run the picture is padded afresh, so flipSpecks decides from the
 * picture as it stood before the run while writing into the unpadded one. The Bitmap overload
 * unpacks Gray1 bits into one byte per pixel, runs the same passes and packs the bits back.
 */
#include "filters/NoiseRemoval.h"

#include "filters/FilterThreads.h"
#include "pixels/Bitmap.h"

#include <opencv2/core.hpp>

#include <array>
#include <bit>
#include <cstdint>
#include <stdexcept>

namespace quill {

namespace {

using FlipTable = std::array<bool, 256>;

// Indexed by the ring code: bit i set when ring neighbour i (N, NE, E, SE, S, SW, W, NW) has the
// other colour.
FlipTable makeFlipTable(bool isolatedOnly)
{
    FlipTable table{};
    for (unsigned code = 0; code < 256; ++code) {
        const int n = std::popcount(code);
        if (isolatedOnly) {
            table[code] = n == 8;
            continue;
        }
        // A run starts where bit i is set and the bit before it is clear, wrapping so NW precedes
        // N. Example: code 0b00000111 (N, NE, E) has one run; 0b00010001 (N and S) has two.
        int runs = 0;
        for (unsigned i = 0; i < 8; ++i) {
            const bool here = (code >> i) & 1u, before = (code >> ((i + 7) % 8)) & 1u;
            runs += here && !before;
        }
        // With all eight set no run starts, so the loop counts zero; a full ring counts as one.
        if (n == 8)
            runs = 1;
        // Mask 0b10101010 picks bits 1, 3, 5 and 7: NE, SE, SW, NW.
        const int corners = std::popcount(code & 0b10101010u);
        // Example: 0b01111100 (E to W, n = 5, corners SE and SW) flips; 0b00111110 (NE to SW, n =
        // 5, three corners) stays.
        table[code] = runs == 1 && (n >= 6 || (n == 5 && corners == 2));
    }
    return table;
}

// One run over the pixels of `colour`, reading the padded picture and writing the plain one.
void flipSpecks(const cv::Mat& padded, cv::Mat& picture, std::uint8_t colour, const FlipTable& table)
{
    for (int y = 0; y < picture.rows; ++y) {
        // Picture row y is padded row y + 1, and the + 1 skips the left border column, so x - 1
        // and x + 1 stay in bounds.
        const std::uint8_t* up = padded.ptr<std::uint8_t>(y) + 1;
        const std::uint8_t* mid = padded.ptr<std::uint8_t>(y + 1) + 1;
        const std::uint8_t* down = padded.ptr<std::uint8_t>(y + 2) + 1;
        std::uint8_t* out = picture.ptr<std::uint8_t>(y);
        for (int x = 0; x < picture.cols; ++x) {
            if (mid[x] != colour)
                continue;
            const unsigned other = colour ^ 1u;
            const unsigned code = unsigned(up[x] == other) | unsigned(up[x + 1] == other) << 1 |
                                  unsigned(mid[x + 1] == other) << 2 | unsigned(down[x + 1] == other) << 3 |
                                  unsigned(down[x] == other) << 4 | unsigned(down[x - 1] == other) << 5 |
                                  unsigned(mid[x - 1] == other) << 6 | unsigned(up[x - 1] == other) << 7;
            // The padded copy is not updated, so a flip never changes another pixel's decision in
            // this run.
            if (table[code])
                out[x] = std::uint8_t(other);
        }
    }
}

} // namespace

void removeSpecks(cv::Mat& blackWhite, int passes, bool isolatedOnly)
{
    useProjectThreadCount();
    if (blackWhite.type() != CV_8UC1)
        throw std::invalid_argument("Speck removal needs a black-and-white picture");
    if (blackWhite.empty())
        return;
    const FlipTable smoothing = makeFlipTable(isolatedOnly);
    const FlipTable isolated = makeFlipTable(true);
    cv::Mat padded;
    auto run = [&](std::uint8_t colour, const FlipTable& table) {
        // BORDER_REFLECT_101 mirrors without repeating the edge pixel, so an edge pixel's outside
        // neighbours copy its inner ones.
        cv::copyMakeBorder(blackWhite, padded, 1, 1, 1, 1, cv::BORDER_REFLECT_101);
        flipSpecks(padded, blackWhite, colour, table);
    };
    for (int pass = 0; pass < passes; ++pass) {
        run(0, smoothing);
        run(1, smoothing);
        // Isolated pixels of the two colours are never neighbours: one colour after the other
        // decides the same as both at once.
        if (!isolatedOnly) {
            // With isolatedOnly the smoothing runs already use the isolated table, so these runs
            // are left out.
            run(0, isolated);
            run(1, isolated);
        }
    }
}

void removeSpecks(Bitmap& gray1, int passes, bool isolatedOnly)
{
    if (gray1.getPixelFormat() != PixelFormat::Gray1)
        throw std::invalid_argument("Speck removal needs a black-and-white (1 bit per pixel) picture");
    if (gray1.isEmpty() || passes <= 0)
        return;
    const int width = gray1.getWidth(), height = gray1.getHeight();
    cv::Mat pixels(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = gray1.getScanLine(y);
        std::uint8_t* out = pixels.ptr<std::uint8_t>(y);
        for (int x = 0; x < width; ++x)
            out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1u;
    }
    removeSpecks(pixels, passes, isolatedOnly);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = gray1.getScanLine(y);
        const std::uint8_t* in = pixels.ptr<std::uint8_t>(y);
        for (int x = 0; x < width; ++x) {
            const auto bit = std::uint8_t(0x80u >> (x & 7));
            // Only this pixel's bit changes, so unused bits past the width in a row's last byte
            // keep their values.
            row[x >> 3] = in[x] ? std::uint8_t(row[x >> 3] | bit) : std::uint8_t(row[x >> 3] & ~bit);
        }
    }
}

} // namespace quill
