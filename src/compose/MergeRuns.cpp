#include "compose/MergeRuns.h"

#include "compose/Hsl.h"
#include "layers/CpuDispatch.h"

#include <algorithm>
#include <cstddef>

// The coverage and colour loops get an AVX2 variant (four doubles a step).

namespace quill::merge {

namespace {

using Byte = std::uint8_t;

const Byte* bytesOf(const Rgb* p)
{
    return reinterpret_cast<const Byte*>(p);
}
Byte* bytesOf(Rgb* p)
{
    return reinterpret_cast<Byte*>(p);
}

// round(v) clamped to 0..255 for v >= 0 (the merge never produces a negative value).
double roundToLevel(double v)
{
    return std::min(roundHalfEven(v), 255.0);
}

// The coverage of each pixel, its output alpha and the weights of its colour mix. A = 0 exactly
// when a1 = a2 = 0 (then A2 = X = 0); adding 1 there to A2 and A makes the mix give P exactly,
// and adding 0 elsewhere changes nothing. Arithmetic instead of a branch, alpha handed out as int
// (narrowed to bytes by the caller) and outputs that alias nothing keep the loop vectorised.
template <bool Masked>
QUILL_AVX2_CLONE void coverageRun(const Byte* lowerAlpha, const Byte* upperAlpha, const Byte* mask, int t1,
                                  int t2, double* __restrict upperWeight, double* __restrict lowerWeight,
                                  double* __restrict total, std::int32_t* __restrict outAlpha, int count)
{
    for (int i = 0; i < count; ++i) {
        const int a1 = std::min<int>(lowerAlpha[i], t1);
        int a2 = std::min<int>(upperAlpha[i], t2);
        if constexpr (Masked)
            a2 = std::min<int>(a2, mask[i]);
        const double coverage1 = a1 / 255.0;
        const double coverage2 = a2 / 255.0;
        const double x = (1.0 - coverage2) * coverage1;
        const double a = coverage2 + x;
        outAlpha[i] = static_cast<std::int32_t>(roundToLevel(a * 255.0));
        const double none = a1 + a2 == 0;
        upperWeight[i] = coverage2 + none;
        lowerWeight[i] = x;
        total[i] = a + none;
    }
}

// out = round((P·w2 + lower·w1) / w) for each channel of each pixel.
QUILL_AVX2_CLONE void mixRun(const Byte* __restrict blended, const Byte* __restrict lower,
                             const double* __restrict upperWeight, const double* __restrict lowerWeight,
                             const double* __restrict total, Byte* __restrict out, int count)
{
    for (int i = 0; i < count; ++i) {
        const double w2 = upperWeight[i];
        const double w1 = lowerWeight[i];
        const double w = total[i];
        for (int c = 0; c < 3; ++c)
            out[3 * i + c] =
                static_cast<Byte>(roundToLevel((blended[3 * i + c] * w2 + lower[3 * i + c] * w1) / w));
    }
}

QUILL_AVX2_CLONE void narrowRun(const std::int32_t* levels, Byte* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<Byte>(levels[i]);
}

QUILL_AVX2_CLONE void limitRun(const Byte* alpha, int transparency, Byte* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<Byte>(std::min<int>(alpha[i], transparency));
}

QUILL_AVX2_CLONE void limitMaskedRun(const Byte* alpha, const Byte* mask, int transparency, Byte* out,
                                     int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<Byte>(std::min<int>(std::min(alpha[i], mask[i]), transparency));
}

} // namespace

void limitAlphaRun(const std::uint8_t* alpha, int transparency, std::uint8_t* out, int count)
{
    limitRun(alpha, transparency, out, count);
}

void limitAlphaRun(const std::uint8_t* alpha, const std::uint8_t* mask, int transparency, std::uint8_t* out,
                   int count)
{
    limitMaskedRun(alpha, mask, transparency, out, count);
}

Combiner::Combiner(BlendOp op, int lowerTransparency, int upperTransparency, bool masked)
    : blend_(op == BlendOp::Normal ? nullptr : blendRowToFunction(op)),
      coverage_(masked ? &coverageRun<true> : &coverageRun<false>), t1_(lowerTransparency),
      t2_(upperTransparency)
{
}

void Combiner::operator()(const Run& run)
{
    for (int start = 0; start < run.count; start += chunk) {
        const int n = std::min(chunk, run.count - start);
        const Rgb* lower = run.lower + start;
        const Rgb* upper = run.upper + start;
        // Under Normal the blended pixel is the upper pixel itself.
        const Rgb* blended = upper;
        if (blend_) {
            blend_(upper, lower, blended_.data(), n);
            blended = blended_.data();
        }
        coverage_(run.lowerAlpha + start, run.upperAlpha + start, run.mask ? run.mask + start : nullptr, t1_,
                  t2_, upperWeight_.data(), lowerWeight_.data(), total_.data(), alpha_.data(), n);
        narrowRun(alpha_.data(), run.outAlpha + start, n);
        mixRun(bytesOf(blended), bytesOf(lower), upperWeight_.data(), lowerWeight_.data(), total_.data(),
               bytesOf(run.out + start), n);
    }
}

} // namespace quill::merge
