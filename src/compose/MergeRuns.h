#pragma once

#include "compose/BlendRow.h"
#include "pixels/PixelTypes.h"

#include <array>
#include <cstdint>

// The column runs of one output row of the layer merge. Each run is a stretch of columns covered
// by the same layers, so no run asks per pixel which layers are present.
namespace quill::merge {

// Lower layer only: out = min(alpha, transparency). out may be alpha itself.
void limitAlphaRun(const std::uint8_t* alpha, int transparency, std::uint8_t* out, int count);

// Upper layer only under a mask: out = min(alpha, mask, transparency).
void limitAlphaRun(const std::uint8_t* alpha, const std::uint8_t* mask, int transparency, std::uint8_t* out,
                   int count);

// Where both layers cover a column. With a1 = min(lower alpha, T1), a2 = min(upper alpha, T2
// [, mask]), A1 = a1 / 255, A2 = a2 / 255, X = (1 - A2)·A1 and A = A2 + X (all in doubles), and P
// the lower pixel after blending the upper one onto it:
//     colour = clamp(round((P·A2 + lower·X) / A)) per channel, or P where A = 0;
//     alpha  = clamp(round(A·255)).
// round is to nearest with halves to even. The operation and the mask rule are fixed when the
// combiner is made. A combiner keeps its scratch rows, so each thread needs its own.
//
// Pixels whose coverage leaves nothing to mix take the value the formula gives without the
// doubles: a2 = 255 gives P with alpha 255, a1 = 0 gives P with alpha a2, and a2 = 0 with a1 > 0
// gives the lower pixel with alpha a1 (each product is divided again by the factor it was
// multiplied with, which lands within a few units in the last place of the integer).
class Combiner {
  public:
    Combiner(BlendOp op, int lowerTransparency, int upperTransparency, bool masked);

    // out may be lower itself and outAlpha lowerAlpha itself (merging in place); no other
    // overlap is allowed.
    struct Run {
        const Rgb* lower;
        const std::uint8_t* lowerAlpha;
        const Rgb* upper;
        const std::uint8_t* upperAlpha;
        const std::uint8_t* mask; // read only by a masked combiner
        Rgb* out;
        std::uint8_t* outAlpha;
        int count;
    };
    void operator()(const Run& run);

    // Pixels done per step; the weights of one step stay in the first-level cache.
    static constexpr int chunk = 256;

  private:
    using LevelsFn = unsigned (*)(const std::uint8_t* lowerAlpha, const std::uint8_t* upperAlpha,
                                  const std::uint8_t* mask, std::uint8_t t1, std::uint8_t t2,
                                  std::uint8_t* lower, std::uint8_t* upper, int count);

    void mix(const Rgb* blended, const Rgb* lower, Rgb* out, std::uint8_t* outAlpha, int from, int to);
    void select(const Rgb* blended, const Rgb* lower, Rgb* out, std::uint8_t* outAlpha, int from, int to,
                bool lowerKept);
    bool mixes(int i) const;

    BlendRowToFn blend_;
    LevelsFn levels_;
    std::uint8_t t1_;
    std::uint8_t t2_;
    std::array<Rgb, chunk> blended_{};
    std::array<Rgb, chunk> mixed_{};
    std::array<std::uint8_t, chunk> a1_{};
    std::array<std::uint8_t, chunk> a2_{};
};

} // namespace quill::merge
