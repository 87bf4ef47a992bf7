/*
 * Builds small pictures for the drawing tests and reads and writes their pixels. The pixel helpers
 * assume 24-bit rows stored blue, green, red, which matches the blue-first order of Rgb's
 * initialisers. randomPicture seeds its own mt19937, so a given seed always gives the same bytes,
 * and bytesOf flattens rows so whole pictures can be compared. placement and wholeOnto fill only
 * the destination and source rectangles of RenderParams, leaving its other fields at their
 * defaults.
 */
#pragma once

// Small pictures for the layer drawing tests.

#include "compose/Render.h"
#include "pixels/Bitmap.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace quill::rendertest {

inline std::unique_ptr<Bitmap> picture(int width, int height, PixelFormat format = PixelFormat::Rgb24)
{
    return std::make_unique<Bitmap>(width, height, format);
}

// Reads three bytes at 3 · x, so it only makes sense on 24-bit pictures.
inline Rgb pixelAt(const Bitmap& b, int x, int y)
{
    const std::uint8_t* p = b.getScanLine(y) + 3 * x;
    return Rgb{p[0], p[1], p[2]};
}

inline void setPixel(Bitmap& b, int x, int y, Rgb c)
{
    std::uint8_t* p = b.getScanLine(y) + 3 * x;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

inline void fillWith(Bitmap& b, Rgb c)
{
    for (int y = 0; y < b.getHeight(); ++y)
        for (int x = 0; x < b.getWidth(); ++x)
            setPixel(b, x, y, c);
}

inline std::unique_ptr<Bitmap> filled(int width, int height, Rgb c)
{
    auto b = picture(width, height);
    fillWith(*b, c);
    return b;
}

// Every pixel byte, row by row, without the row padding.
inline std::vector<std::uint8_t> bytesOf(const Bitmap& b)
{
    // Width times bits per pixel, divided by 8: 37 pixels at 24 bits give 111 bytes, whatever
    // padding follows them.
    const std::size_t rowBytes = std::size_t(b.getWidth()) * std::size_t(b.getBitCount()) / 8;
    std::vector<std::uint8_t> out;
    for (int y = 0; y < b.getHeight(); ++y) {
        const std::uint8_t* row = b.getScanLine(y);
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}

inline void randomize(Bitmap& b, std::mt19937& rng)
{
    // getRowLen includes the padding, so padding bytes are randomised too.
    const std::size_t rowBytes = std::size_t(b.getRowLen());
    for (int y = 0; y < b.getHeight(); ++y) {
        std::uint8_t* row = b.getScanLine(y);
        for (std::size_t i = 0; i < rowBytes; ++i)
            row[i] = std::uint8_t(rng());
    }
}

inline std::unique_ptr<Bitmap> randomPicture(int width, int height, unsigned seed,
                                              PixelFormat format = PixelFormat::Rgb24)
{
    auto b = picture(width, height, format);
    std::mt19937 rng(seed);
    randomize(*b, rng);
    return b;
}

// An alpha plane that is honoured (full flag false) with every value `alpha`.
inline void giveAlpha(Bitmap& b, int alpha)
{
    Bitmap& plane = b.getAlphaChannel();
    plane.fill(alpha);
    // The flag is cleared after the fill so that the plane counts even when alpha is 255.
    plane.setFull(false);
}

// The arguments are the destination's x, y, width and height, then the same four for the source.
inline RenderParams placement(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
{
    RenderParams p;
    p.destX = dx;
    p.destY = dy;
    p.destWidth = dw;
    p.destHeight = dh;
    p.sourceX = sx;
    p.sourceY = sy;
    p.sourceWidth = sw;
    p.sourceHeight = sh;
    return p;
}

// The whole source onto the whole destination.
inline RenderParams wholeOnto(const Bitmap& source, const Bitmap& dest)
{
    return placement(0, 0, dest.getWidth(), dest.getHeight(), 0, 0, source.getWidth(), source.getHeight());
}

} // namespace quill::rendertest
