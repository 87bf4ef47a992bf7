#include "layers/AlphaMerge.h"

namespace quill {

void mergeAlphaRow(std::uint8_t* bgrRow, const std::uint8_t* alphaRow, int width, Rgb background)
{
    const int bgB = background.b, bgG = background.g, bgR = background.r;
    for (int x = 0; x < width; ++x) {
        const int a = alphaRow[x];
        std::uint8_t* p = bgrRow + 3 * x;
        p[0] = std::uint8_t(bgB + (((p[0] - bgB) * a) >> 8));
        p[1] = std::uint8_t(bgG + (((p[1] - bgG) * a) >> 8));
        p[2] = std::uint8_t(bgR + (((p[2] - bgR) * a) >> 8));
    }
}

} // namespace quill
