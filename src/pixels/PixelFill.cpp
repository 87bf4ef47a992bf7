/*
 * Turns a fill value into one encoded pixel for a bitmap format and writes that pixel over an
 * inclusive span of a row. encodeFillValue reads the value as a raw integer for Gray1, Palette8,
 * Gray8 and Gray16, as the float itself for Float32, and as a colour for the colour formats. Its
 * full flag marks the maximum value or white. fillRowSpan then writes single bits, a memset, or
 * repeated copies of the pixel bytes.
 */
#include "pixels/PixelFill.h"

#include "pixels/ColorSpaces.h"
#include "pixels/SystemColor.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace quill {

namespace {

// trunc(value) without the undefined behaviour of converting NaN or huge values.
std::int64_t truncValue(double value)
{
    if (std::isnan(value))
        return 0;
    // The limit sits just below the int64 maximum of about 9.22e18, so every value that reaches
    // the cast fits and the conversion is defined.
    constexpr double limit = 9.2e18;
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(value);
}

template <typename T> void put(FillPixel& pixel, int offset, T value)
{
    std::memcpy(pixel.bytes.data() + offset, &value, sizeof(T));
}

void setBits(std::uint8_t* row, int x1, int x2, bool bit)
{
    // Most significant bit first: pixel x is bit 7 - (x mod 8) of byte x div 8.
    const int firstByte = x1 >> 3, lastByte = x2 >> 3;
    // headMask keeps the pixels from x1 to the end of its byte, and tailMask those from the byte's
    // start to x2. Example: x1 3 and x2 5 give 0x1F & 0xFC = 0x1C, which covers pixels 3 to 5.
    const std::uint8_t headMask = std::uint8_t(0xFF >> (x1 & 7));
    const std::uint8_t tailMask = std::uint8_t(0xFF << (7 - (x2 & 7)));
    auto apply = [&](std::uint8_t& byte, std::uint8_t mask) {
        byte = bit ? std::uint8_t(byte | mask) : std::uint8_t(byte & ~mask);
    };
    if (firstByte == lastByte) {
        apply(row[firstByte], std::uint8_t(headMask & tailMask));
        return;
    }
    apply(row[firstByte], headMask);
    // The whole bytes between the two ends are set in one memset.
    if (lastByte - firstByte > 1)
        std::memset(row + firstByte + 1, bit ? 0xFF : 0x00, std::size_t(lastByte - firstByte - 1));
    apply(row[lastByte], tailMask);
}

} // namespace

FillPixel encodeFillValue(PixelFormat format, double value)
{
    FillPixel pixel;
    const std::int64_t v = truncValue(value);
    const Color colour = resolveColor(Color(std::uint64_t(v) & 0xFFFFFFFFu));
    const std::uint8_t r = colorRed(colour), g = colorGreen(colour), b = colorBlue(colour);
    const bool white = (colour & 0xFFFFFF) == 0xFFFFFF;
    const RgbDouble unit{r / 255.0, g / 255.0, b / 255.0};
    switch (format) {
    case PixelFormat::None:
        break;
    case PixelFormat::Gray1:
        // Any non-zero value sets the bit. size is not set here, and fillRowSpan takes the bit
        // path when size is 0.
        pixel.bit = v != 0;
        pixel.full = pixel.bit;
        break;
    case PixelFormat::Palette8:
    case PixelFormat::Gray8:
        pixel.size = 1;
        // Keeps the low byte of the integer value, so 300 stores 44.
        pixel.bytes[0] = std::uint8_t(std::uint64_t(v) & 0xFF);
        pixel.full = pixel.bytes[0] == 255;
        break;
    case PixelFormat::Gray16:
        pixel.size = 2;
        put(pixel, 0, std::uint16_t(std::uint64_t(v) & 0xFFFF));
        pixel.full = (std::uint64_t(v) & 0xFFFF) == 0xFFFF;
        break;
    case PixelFormat::Rgb24:
        pixel.size = 3;
        pixel.bytes = {b, g, r};
        pixel.full = white;
        break;
    case PixelFormat::Float32:
        pixel.size = 4;
        put(pixel, 0, float(value));
        // Full only for exactly 1.0; the float keeps the fractional part that the integer formats
        // drop.
        pixel.full = value == 1.0;
        break;
    case PixelFormat::Cmyk: {
        const CmykBytes cmyk = rgbToCmyk(unit);
        pixel.size = 4;
        pixel.bytes = {cmyk.c, cmyk.m, cmyk.y, cmyk.k};
        pixel.full = white;
        break;
    }
    case PixelFormat::Rgb48:
        pixel.size = 6;
        // r * 257 stretches 0..255 to 0..65535, so 255 becomes 65535.
        put(pixel, 0, std::uint16_t(r * 257));
        put(pixel, 2, std::uint16_t(g * 257));
        put(pixel, 4, std::uint16_t(b * 257));
        pixel.full = white;
        break;
    case PixelFormat::CieLab: {
        const LabBytes lab = rgbToLab(unit);
        pixel.size = 3;
        pixel.bytes = {lab.l, lab.a, lab.b};
        pixel.full = white;
        break;
    }
    }
    return pixel;
}

void fillRowSpan(std::uint8_t* row, int x1, int x2, const FillPixel& pixel)
{
    // x1 and x2 are both inclusive, and a reversed span writes nothing.
    if (x2 < x1)
        return;
    if (pixel.size == 0) {
        setBits(row, x1, x2, pixel.bit);
        return;
    }
    const std::size_t size = std::size_t(pixel.size);
    std::uint8_t* start = row + std::size_t(x1) * size;
    const std::size_t total = std::size_t(x2 - x1 + 1) * size;
    if (size == 1) {
        std::memset(start, pixel.bytes[0], total);
        return;
    }
    // One pixel, then double the filled prefix until the span is full.
    std::memcpy(start, pixel.bytes.data(), size);
    std::size_t done = size;
    // Each copy at most doubles the filled prefix and never overlaps it, so memcpy is enough.
    // Example: a 3-byte pixel over 5 pixels copies 3, then 6, then 3 bytes to reach 15.
    while (done < total) {
        const std::size_t n = std::min(done, total - done);
        std::memcpy(start + done, start, n);
        done += n;
    }
}

} // namespace quill
