#pragma once

#include "compose/BlendRow.h"
#include "layers/PixelTypes.h"

#include <array>
#include <cstdint>

// The column runs of one output row of the layer merge. Each run is a stretch of columns covered
// by the same layers, so no run asks per pixel which layers are present.
namespace quill::merge {

// Lower layer only: out = min(alpha, transparency).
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
// combiner is made.
class Combiner {
  public:
    Combiner(BlendOp op, int lowerTransparency, int upperTransparency, bool masked);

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
    using CoverageFn = void (*)(const std::uint8_t* lowerAlpha, const std::uint8_t* upperAlpha,
                                const std::uint8_t* mask, int t1, int t2, double* upperWeight,
                                double* lowerWeight, double* total, std::int32_t* outAlpha, int count);
    BlendRowToFn blend_;
    CoverageFn coverage_;
    int t1_;
    int t2_;
    std::array<Rgb, chunk> blended_{};
    // Per pixel: A2, X and A (with 1 added to A2 and A where A = 0, so that P comes out), alpha.
    std::array<double, chunk> upperWeight_{};
    std::array<double, chunk> lowerWeight_{};
    std::array<double, chunk> total_{};
    std::array<std::int32_t, chunk> alpha_{};
};

} // namespace quill::merge
