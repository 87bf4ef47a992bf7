#pragma once

#include "pixels/PixelTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Row kernels between buffer rows and PNG rows. One kernel is chosen per
// picture and each handles a whole row, so no format is looked at per pixel.
namespace quill::pngrows {

struct SourceRow {
    const std::uint8_t* colour = nullptr;
    const std::uint8_t* alpha = nullptr; // null without an alpha plane
    int width = 0;
    std::size_t colourBytes = 0; // bytes of the buffer row that hold pixels
    const Rgb* palette = nullptr;
    int paletteLength = 0;
};

struct TargetRow {
    std::uint8_t* colour = nullptr;
    std::uint8_t* alpha = nullptr;
    int width = 0;
    std::size_t colourBytes = 0;
    const std::uint8_t* trans = nullptr; // alpha per palette index
    int transCount = 0;
};

// Three-byte pixels with their first and third bytes exchanged (blue, green, red to red, green,
// blue and back); `in` and `out` do not overlap.
void reverseTriples(const std::uint8_t* in, std::uint8_t* out, int width);
// Red, green, blue, alpha pixels as blue, green, red rows and an alpha row, and back.
void splitQuadsReversed(const std::uint8_t* in, std::uint8_t* colour, std::uint8_t* alpha, int width);
void joinQuadsReversed(const std::uint8_t* colour, const std::uint8_t* alpha, std::uint8_t* out, int width);

using PackRow = void (*)(const SourceRow&, std::uint8_t* png);
using UnpackRow = void (*)(const std::uint8_t* png, const TargetRow&);

inline void packCopy(const SourceRow& row, std::uint8_t* png)
{
    std::memcpy(png, row.colour, row.colourBytes);
}

// Colour bytes followed by the alpha byte, per pixel.
template <int Channels>
inline void packWithAlpha(const SourceRow& row, std::uint8_t* png)
{
    for (int x = 0; x < row.width; ++x) {
        for (int c = 0; c < Channels; ++c)
            *png++ = row.colour[x * Channels + c];
        *png++ = row.alpha[x];
    }
}

// 1-bit pixels (most significant bit first, 1 white) as 8-bit grey 0 or 255 with alpha.
inline void packBitsWithAlpha(const SourceRow& row, std::uint8_t* png)
{
    for (int x = 0; x < row.width; ++x) {
        const bool white = (row.colour[x >> 3] >> (7 - (x & 7))) & 1;
        *png++ = white ? 255 : 0;
        *png++ = row.alpha[x];
    }
}

// Palette indexes as red, green, blue (and alpha); an index past the palette is black.
template <bool WithAlpha>
inline void packPalette(const SourceRow& row, std::uint8_t* png)
{
    for (int x = 0; x < row.width; ++x) {
        const int index = row.colour[x];
        const Rgb c = index < row.paletteLength ? row.palette[index] : Rgb{};
        *png++ = c.r;
        *png++ = c.g;
        *png++ = c.b;
        if constexpr (WithAlpha)
            *png++ = row.alpha[x];
    }
}

inline void unpackCopy(const std::uint8_t* png, const TargetRow& row)
{
    std::memcpy(row.colour, png, row.colourBytes);
}

template <int Channels>
inline void unpackWithAlpha(const std::uint8_t* png, const TargetRow& row)
{
    for (int x = 0; x < row.width; ++x) {
        for (int c = 0; c < Channels; ++c)
            row.colour[x * Channels + c] = *png++;
        row.alpha[x] = *png++;
    }
}

// Palette indexes; the transparency chunk gives each index its alpha (255 past its end).
inline void unpackIndexWithTrans(const std::uint8_t* png, const TargetRow& row)
{
    std::memcpy(row.colour, png, row.colourBytes);
    for (int x = 0; x < row.width; ++x)
        row.alpha[x] = png[x] < row.transCount ? row.trans[png[x]] : 255;
}

} // namespace quill::pngrows
