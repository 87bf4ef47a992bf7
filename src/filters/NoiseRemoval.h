#pragma once

#include <opencv2/core.hpp>

namespace quill {

class Bitmap;

// Speck removal on a black-and-white picture. A pixel looks at its eight neighbours, taken in
// ring order N, NE, E, SE, S, SW, W, NW (outside the picture, mirrored from the inside): n is how
// many of them have the other colour, runs how many unbroken stretches of the other colour the
// ring holds (1 when all eight do), and corners how many of NE, SE, SW, NW have it. A pixel is
// isolated when n == 8. One pass runs three times over the picture, each run deciding every
// pixel from the picture as it stood before that run:
//   1. every black pixel with runs == 1 and (n >= 6 or (n == 5 and corners == 2)) turns white;
//   2. the same for every white pixel, which turns black;
//   3. every isolated pixel takes its neighbours' colour.
// So specks of one or two pixels, one-pixel holes, one-pixel bumps on straight edges and the last
// pixel of a one-pixel line's end go, while a pixel whose same-coloured neighbours fall into two
// or more stretches (it joins them) stays, so no line is ever cut; and no pass ends with an
// isolated pixel (run 3 catches those that runs 1 and 2, deciding in parallel, leave behind; it
// cannot make new ones, since a neighbour of an isolated pixel is never isolated). With
// isolatedOnly, runs 1 and 2 change isolated pixels only.

// On a CV_8UC1 picture of 0 (black) and 1 (white) values.
void removeSpecks(cv::Mat& blackWhite, int passes, bool isolatedOnly);

// On a PixelFormat::Gray1 buffer (set bit = white).
void removeSpecks(Bitmap& gray1, int passes, bool isolatedOnly);

} // namespace quill
