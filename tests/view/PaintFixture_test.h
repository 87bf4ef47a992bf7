#pragma once

#include "view/LayerView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>

namespace quill {

inline std::ostream& operator<<(std::ostream& out, const Rgb& p)
{
    return out << "(b " << int(p.b) << ", g " << int(p.g) << ", r " << int(p.r) << ")";
}

namespace testing {

// A colour that changes with every column and row, so a pixel read from the wrong place shows.
inline Rgb patternPixel(int x, int y)
{
    return {std::uint8_t(x * 7 + y * 3), std::uint8_t((x * 5) ^ (y * 11)), std::uint8_t(x + y * 17)};
}

inline Rgb rgbOf(Color colour)
{
    return {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour)};
}

inline Rgb pixelAt(const Bitmap& bitmap, int x, int y)
{
    Rgb p;
    std::memcpy(&p, bitmap.getScanLine(y) + 3 * x, 3);
    return p;
}

// Alpha mixing divides by 256, so a fully opaque pixel may come out one below its value.
inline ::testing::AssertionResult mixedClose(Rgb actual, Rgb expected)
{
    const auto near = [](int a, int b) { return a - b <= 1 && b - a <= 1; };
    if (near(actual.b, expected.b) && near(actual.g, expected.g) && near(actual.r, expected.r))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not within 1 of " << expected;
}

inline void setPixelAt(Bitmap& bitmap, int x, int y, Rgb p)
{
    std::memcpy(bitmap.getScanLine(y) + 3 * x, &p, 3);
}

inline void fillPattern(Bitmap& bitmap)
{
    for (int y = 0; y < bitmap.getHeight(); ++y)
        for (int x = 0; x < bitmap.getWidth(); ++x)
            setPixelAt(bitmap, x, y, patternPixel(x, y));
}

inline void fillSolid(Bitmap& bitmap, Rgb p)
{
    for (int y = 0; y < bitmap.getHeight(); ++y)
        for (int x = 0; x < bitmap.getWidth(); ++x)
            setPixelAt(bitmap, x, y, p);
}

// A view whose client area is the picture: layer 0 a width x height pattern, nothing centred.
inline void preparePicture(LayerView& view, int width, int height)
{
    view.setClientSize(width, height);
    Bitmap& bottom = view.stack().at(0).getBitmap();
    bottom.allocate(width, height, PixelFormat::Rgb24);
    fillPattern(bottom);
    view.update();
}

// Adds a layer with a buffer of the size filled with one colour at a picture position.
inline Layer& addSolidLayer(LayerView& view, int width, int height, int originX, int originY, Rgb colour)
{
    Layer& layer = view.stack().at(view.layersAdd());
    layer.getBitmap().allocate(width, height, PixelFormat::Rgb24);
    fillSolid(layer.getBitmap(), colour);
    layer.originX = originX;
    layer.originY = originY;
    return layer;
}

// Recomposes the back buffer now and returns it.
inline const Bitmap& repaint(LayerView& view)
{
    view.update();
    view.paint();
    return view.getBackBuffer();
}

} // namespace testing
} // namespace quill
