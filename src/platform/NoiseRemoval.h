#pragma once

#include <opencv2/core.hpp>

namespace quill {

class Bitmap;

// Speck removal on a black-and-white picture. One pass runs twice over the picture: first over
// its black pixels, then over its white ones, each decided from the picture as it stood before
// that run. A pixel looks at its eight neighbours, taken in ring order N, NE, E, SE, S, SW, W, NW
// (outside the picture, mirrored from the inside): n is how many of them have the other colour,
// runs how many unbroken stretches of the other colour the ring holds (1 when all eight do), and
// corners how many of NE, SE, SW, NW have it. The pixel takes the other colour when
//   runs == 1 and (n >= 6 or (n == 5 and corners == 2)),
// so single specks and pairs, one-pixel holes, one-pixel bumps on straight edges and the last
// pixel of a line end go, while a pixel whose same-coloured neighbours fall into two or more
// stretches (it joins them) always stays: no line is ever cut. With isolatedOnly a pixel changes
// only when all eight neighbours have the other colour.

// On a CV_8UC1 picture of 0 (black) and 1 (white) values.
void removeSpecks(cv::Mat& blackWhite, int passes, bool isolatedOnly);

// On a PixelFormat::Gray1 buffer (set bit = white).
void removeSpecks(Bitmap& gray1, int passes, bool isolatedOnly);

} // namespace quill
