#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Per-channel blend formulas. a is the channel of the pixel being drawn, b the channel of the
// pixel it is drawn onto; each returns the new b. Inputs are 0..255 and every result is 0..255.
// Integer arithmetic on int: operands are never negative where a shift or div is taken, so both
// round down. Divisions by 255 are deliberately shifts by 8 (full intensity can come out 254).
namespace quill::blendchannel {

// min(255, a + b)
constexpr int add(int a, int b) { return std::min(255, a + b); }

// |b − a|   (as max − min, which stays in byte lanes when vectorised)
constexpr int sub(int a, int b) { return std::max(a, b) - std::min(a, b); }

// b div max(1, a)
constexpr int div(int a, int b) { return b / std::max(1, a); }

// (a·b) >> 8
constexpr int mul(int a, int b) { return (a * b) >> 8; }

// a | b
constexpr int bitOr(int a, int b) { return a | b; }

// a & b
constexpr int bitAnd(int a, int b) { return a & b; }

// a ^ b
constexpr int bitXor(int a, int b) { return a ^ b; }

// max(a, b)
constexpr int lighten(int a, int b) { return std::max(a, b); }

// min(a, b)
constexpr int darken(int a, int b) { return std::min(a, b); }

// (a + b) >> 1
constexpr int average(int a, int b) { return (a + b) >> 1; }

// 255 − (((255 − a)·(255 − b)) >> 8)
constexpr int screen(int a, int b) { return 255 - (((255 - a) * (255 - b)) >> 8); }

// 255 − |255 − a − b|
constexpr int negation(int a, int b)
{
    const int d = 255 - a - b;
    return 255 - (d < 0 ? -d : d);
}

// a + b − ((a·b) >> 7)
constexpr int exclusion(int a, int b) { return a + b - ((a * b) >> 7); }

// Overlay and HardLight: t < 128 ? (a·b) >> 7 : 255 − (((255 − a)·(255 − b)) >> 7), t being the
// tested byte. For a byte v, 255 − v = v ^ 255 (and the shifted product stays below 256), so
// both branches are one product of bytes flipped by a mask taken from t's top bit; no branch or
// wide compare, so the row loops vectorise in 16-bit lanes.
constexpr int flipProduct(int t, int a, int b)
{
    const int flip = -(t >> 7) & 255; // 0 when t < 128, else 255
    return (((a ^ flip) * (b ^ flip)) >> 7) ^ flip;
}

// b < 128: (a·b) >> 7, else 255 − (((255 − a)·(255 − b)) >> 7)   (tests the lower value b)
constexpr int overlay(int a, int b) { return flipProduct(b, a, b); }

// a < 128: (a·b) >> 7, else 255 − (((255 − a)·(255 − b)) >> 7)   (tests the upper value a)
constexpr int hardLight(int a, int b) { return flipProduct(a, a, b); }

// c = a/255, d = b/255 in doubles; c < 0.5: d·d·(1 − 2c) + 2·d·c, else √d·(2c − 1) + 2·d·(1 − c);
// result v·255 truncated. Every operation is rounded on its own (the build has no fused
// multiply-add), so the order of the products below is part of the result.
inline int softLight(int a, int b)
{
    const double c = a / 255.0;
    const double d = b / 255.0;
    double v;
    if (c < 0.5)
        v = d * d * (1.0 - 2.0 * c) + 2.0 * d * c;
    else
        v = std::sqrt(d) * (2.0 * c - 1.0) + 2.0 * d * (1.0 - c);
    return static_cast<int>(v * 255.0); // toward zero; v never exceeds 1
}

// m = (a·b) >> 8, s = 255 − (((255 − b)·(255 − a)) >> 8); m + (((s − m)·b) >> 8)
constexpr int xFader(int a, int b)
{
    const int m = (a * b) >> 8;
    const int s = 255 - (((255 - b) * (255 - a)) >> 8);
    return m + (((s - m) * b) >> 8);
}

// a = 255: 255, else min(255, (b·256) div (255 − a))
constexpr int colorEdge(int a, int b) { return a == 255 ? 255 : std::min(255, (b * 256) / (255 - a)); }

// a = 0: 0, else max(0, 255 − ((255 − b)·256) div a)
constexpr int colorBurn(int a, int b) { return a == 0 ? 0 : std::max(0, 255 - ((255 - b) * 256) / a); }

// b = 255: 255, else min(255, (a·256) div (255 − b))
constexpr int inverseColorDodge(int a, int b)
{
    return b == 255 ? 255 : std::min(255, (a * 256) / (255 - b));
}

// b = 0: 0, else max(0, 255 − ((255 − a)·256) div b)
constexpr int inverseColorBurn(int a, int b)
{
    return b == 0 ? 0 : std::max(0, 255 - ((255 - a) * 256) / b);
}

// a + b < 256: colorEdge with 128 in place of 256, else max(0, 255 − ((255 − a)·128) div b)
// (the second branch has b ≥ 1 because a ≤ 255)
constexpr int softDodge(int a, int b)
{
    if (a + b < 256)
        return a == 255 ? 255 : std::min(255, (b * 128) / (255 - a));
    return std::max(0, 255 - ((255 - a) * 128) / b);
}

// softDodge with a and b swapped
constexpr int softBurn(int a, int b)
{
    if (a + b < 256)
        return b == 255 ? 255 : std::min(255, (a * 128) / (255 - b));
    return std::max(0, 255 - ((255 - b) * 128) / a);
}

// a = 255: 255, else min(255, (b·b) div (255 − a))
constexpr int reflect(int a, int b) { return a == 255 ? 255 : std::min(255, (b * b) / (255 - a)); }

// b = 255: 255, else min(255, (a·a) div (255 − b))
constexpr int glow(int a, int b) { return b == 255 ? 255 : std::min(255, (a * a) / (255 - b)); }

// a = 0: 0, else max(0, 255 − ((255 − b)·(255 − b)) div a)
constexpr int freeze(int a, int b) { return a == 0 ? 0 : std::max(0, 255 - ((255 - b) * (255 - b)) / a); }

// b = 0: 0, else max(0, 255 − ((255 − a)·(255 − a)) div b)
constexpr int eat(int a, int b) { return b == 0 ? 0 : std::max(0, 255 - ((255 - a) * (255 - a)) / b); }

// max(0, a + b − 256)
constexpr int subtractive(int a, int b) { return std::max(0, a + b - 256); }

// min(255, table[a] + table[b]), table[i] = round(64 − 64·cos(i·π/255))
constexpr int interpolation(const int* table, int a, int b) { return std::min(255, table[a] + table[b]); }

// clamp(b + 2·a − 256)
constexpr int stamp(int a, int b) { return std::clamp(b + 2 * a - 256, 0, 255); }

} // namespace quill::blendchannel
