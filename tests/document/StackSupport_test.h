/*
 * Test helpers that build layer stacks and read or paint 24-bit pixels straight in a bitmap's scan
 * lines. addLayer appends a default layer and returns a reference to it, which oneLayerStack and
 * addSolidLayer build on; addSolidLayer allocates an Rgb24 picture, paints it one colour and sets
 * its origin. Pixels move as three raw bytes at offset 3 * x of row y, and operator<< prints them
 * in that same blue, green, red order.
 */
#pragma once

#include "layers/LayerStack.h"
#include "pixels/Bitmap.h"
#include "pixels/PixelTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>

namespace quill {

inline std::ostream& operator<<(std::ostream& out, const Rgb& p)
{
    return out << "(b " << int(p.b) << ", g " << int(p.g) << ", r " << int(p.r) << ")";
}

namespace testing {

inline Rgb pixelAt(const Bitmap& bitmap, int x, int y)
{
    Rgb p;
    std::memcpy(&p, bitmap.getScanLine(y) + 3 * x, 3);
    return p;
}

inline void fillSolid(Bitmap& bitmap, Rgb p)
{
    for (int y = 0; y < bitmap.getHeight(); ++y)
        for (int x = 0; x < bitmap.getWidth(); ++x)
            std::memcpy(bitmap.getScanLine(y) + 3 * x, &p, 3);
}

// A layer of default settings and an empty picture, added on top.
inline Layer& addLayer(LayerStack& stack)
{
    stack.push_back(std::make_unique<Layer>());
    return *stack.back();
}

// A stack of one empty layer 0.
inline LayerStack oneLayerStack()
{
    LayerStack stack;
    addLayer(stack);
    return stack;
}

inline Layer& addSolidLayer(LayerStack& stack, int width, int height, int originX, int originY, Rgb colour)
{
    Layer& layer = addLayer(stack);
    // The bitmap is allocated before fillSolid, whose loops run over its height and width.
    layer.getBitmap().allocate(width, height, PixelFormat::Rgb24);
    fillSolid(layer.getBitmap(), colour);
    layer.originX = originX;
    layer.originY = originY;
    return layer;
}

} // namespace testing
} // namespace quill
