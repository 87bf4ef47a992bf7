#pragma once

#include <algorithm>

// The division-based channel formulas of BlendChannel.h in a form the compiler vectorises: x86
// has no vector integer division, so each quotient is taken in single precision, and every
// branch is a choice between values computed for all lanes (divisors kept at 1 or more). They
// give exactly the results of the formulas in BlendChannel.h; the row tests compare all 65,536
// pairs.
namespace quill::blenddivision {

// n div d for 0 <= n <= 65,280 and 1 <= d <= 255, by one correctly rounded float division. When
// the quotient q is whole it is exact (q < 2^24). Otherwise q = k + r/d with 1 <= r < d, which
// lies at least 1/d below k + 1, while half a unit in the last place of k + 1 is at most
// (k + 1) · 2^-24; d (k + 1) <= n + d < 2^24, so the rounded quotient stays below k + 1 and
// truncates to k.
inline int quotient(int n, int d) { return static_cast<int>(static_cast<float>(n) / static_cast<float>(d)); }

inline int atLeastOne(int v) { return std::max(1, v); }

// b div max(1, a)
inline int div(int a, int b) { return quotient(b, atLeastOne(a)); }

// a = 255: 255, else min(255, (b·256) div (255 − a))
inline int colorEdge(int a, int b)
{
    const int q = std::min(255, quotient(b * 256, atLeastOne(255 - a)));
    return a == 255 ? 255 : q;
}

// a = 0: 0, else max(0, 255 − ((255 − b)·256) div a)
inline int colorBurn(int a, int b)
{
    const int v = std::max(0, 255 - quotient((255 - b) * 256, atLeastOne(a)));
    return a == 0 ? 0 : v;
}

// colorEdge with a and b swapped
inline int inverseColorDodge(int a, int b) { return colorEdge(b, a); }

// colorBurn with a and b swapped
inline int inverseColorBurn(int a, int b) { return colorBurn(b, a); }

// a + b < 256: colorEdge with 128 in place of 256, else max(0, 255 − ((255 − a)·128) div b)
inline int softDodge(int a, int b)
{
    const int dodge = std::min(255, quotient(b * 128, atLeastOne(255 - a)));
    const int low = a == 255 ? 255 : dodge;
    const int high = std::max(0, 255 - quotient((255 - a) * 128, atLeastOne(b)));
    return a + b < 256 ? low : high;
}

// softDodge with a and b swapped
inline int softBurn(int a, int b) { return softDodge(b, a); }

// a = 255: 255, else min(255, (b·b) div (255 − a))
inline int reflect(int a, int b)
{
    const int q = std::min(255, quotient(b * b, atLeastOne(255 - a)));
    return a == 255 ? 255 : q;
}

// reflect with a and b swapped
inline int glow(int a, int b) { return reflect(b, a); }

// a = 0: 0, else max(0, 255 − ((255 − b)·(255 − b)) div a)
inline int freeze(int a, int b)
{
    const int v = std::max(0, 255 - quotient((255 - b) * (255 - b), atLeastOne(a)));
    return a == 0 ? 0 : v;
}

// freeze with a and b swapped
inline int eat(int a, int b) { return freeze(b, a); }

} // namespace quill::blenddivision
