#include "compose/MergeRuns.h"

#include "pixels/CpuDispatch.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

// The loops are plain C++ that the compiler vectorises, each with an AVX2 variant (four doubles a
// step). The mix through the doubles also gets an x86-64-v4 (AVX-512) variant, picked at load time
// in the same way: its 32 vector registers and narrowing moves keep the many bytes and doubles of
// a step out of memory, about a third faster where the processor has it. The doubles follow the
// formula's order of operations exactly; contraction into fused multiply-adds is off for the
// whole build, every variant included.

#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define QUILL_MERGE_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define QUILL_MERGE_CLONES
#endif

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

// What a chunk of pixels holds, as bits of levelsRun's answer.
enum : unsigned {
    anyMixed = 1,     // a pixel where both layers show partly: the doubles are needed
    anyLowerKept = 2, // a pixel where only the lower layer shows (a2 = 0 < a1)
    anyBlended = 4,   // a pixel where the blended pixel P shows
};

// a1 and a2 of each pixel, and which of the kinds above occur.
template <bool Masked>
QUILL_AVX2_CLONE unsigned levelsRun(const Byte* lowerAlpha, const Byte* upperAlpha, const Byte* mask, Byte t1,
                                    Byte t2, Byte* __restrict lowerLevels, Byte* __restrict upperLevels,
                                    int count)
{
    Byte mixed = 0, kept = 0, blended = 0;
    for (int i = 0; i < count; ++i) {
        const Byte a1 = std::min(lowerAlpha[i], t1);
        Byte a2 = std::min(upperAlpha[i], t2);
        if constexpr (Masked)
            a2 = std::min(a2, mask[i]);
        lowerLevels[i] = a1;
        upperLevels[i] = a2;
        const Byte lowerShows = a1 != 0;
        const Byte keep = Byte(a2 == 0) & lowerShows;
        mixed |= Byte(Byte(a2 - 1) < 254) & lowerShows;
        kept |= keep;
        blended |= keep ^ 1;
    }
    return (mixed ? anyMixed : 0u) | (kept ? anyLowerKept : 0u) | (blended ? anyBlended : 0u);
}

// Pixels without anything to mix: the lower pixel where only it shows, else P; the alpha is
// max(a1, a2) (a2 = 255, or a1 = 0, or a2 = 0).
QUILL_AVX2_CLONE void selectRun(const Byte* __restrict blended, const Byte* __restrict lower,
                                const Byte* __restrict lowerLevels, const Byte* __restrict upperLevels,
                                Byte* __restrict out, int count)
{
    for (int i = 0; i < count; ++i) {
        const bool keep = upperLevels[i] == 0 && lowerLevels[i] != 0;
        for (int c = 0; c < 3; ++c)
            out[3 * i + c] = keep ? lower[3 * i + c] : blended[3 * i + c];
    }
}

QUILL_AVX2_CLONE void maxRun(const Byte* __restrict lowerLevels, const Byte* __restrict upperLevels,
                             Byte* __restrict out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = std::max(lowerLevels[i], upperLevels[i]);
}

// round(v) for 0 <= v < 2^51 as the low bits of v + 2^52: above 2^52 a double has no fraction
// bits, so the addition rounds to the nearest integer with halves to even (as the blend rounds),
// and that integer stands in the low bits of the mantissa.
std::uint64_t roundedBits(double v)
{
    return std::bit_cast<std::uint64_t>(v + 0x1p52);
}

// The coverage of each pixel, its output alpha and its colour mix
//     out = round((P·w2 + lower·w1) / w) per channel, with w2 = A2, w1 = X and w = A.
// A = 0 exactly when a1 = a2 = 0 (then A2 = X = 0); adding 1 there to A2 and A makes the mix give
// P exactly, and adding 0 elsewhere changes nothing. Neither value can round above 255: the mix
// lies within a few units in the last place of a weighted mean of levels up to 255, and A of
// 1, so the low byte of the rounded bits is the clamped level. Alpha is handed out as int
// (narrowed by the caller) to keep the loop vectorised.
QUILL_MERGE_CLONES void mixRun(const Byte* __restrict blended, const Byte* __restrict lower,
                             const Byte* __restrict lowerLevels, const Byte* __restrict upperLevels,
                             Byte* __restrict out, std::int32_t* __restrict outAlpha, int count)
{
    for (int i = 0; i < count; ++i) {
        const double coverage1 = lowerLevels[i] / 255.0;
        const double coverage2 = upperLevels[i] / 255.0;
        const double x = (1.0 - coverage2) * coverage1;
        const double a = coverage2 + x;
        outAlpha[i] = static_cast<std::int32_t>(roundedBits(a * 255.0) & 0xFF);
        const double none = (lowerLevels[i] | upperLevels[i]) == 0;
        const double w2 = coverage2 + none;
        const double w = a + none;
        for (int c = 0; c < 3; ++c)
            out[3 * i + c] = static_cast<Byte>(roundedBits((blended[3 * i + c] * w2 + lower[3 * i + c] * x) / w));
    }
}

QUILL_AVX2_CLONE void narrowRun(const std::int32_t* __restrict levels, Byte* __restrict out, int count)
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
      levels_(masked ? &levelsRun<true> : &levelsRun<false>),
      t1_(Byte(std::clamp(lowerTransparency, 0, 255))), t2_(Byte(std::clamp(upperTransparency, 0, 255)))
{
}

// Pixels [from, to) of the chunk through the doubles.
void Combiner::mix(const Rgb* blended, const Rgb* lower, Rgb* out, std::uint8_t* outAlpha, int from, int to)
{
    const int count = to - from;
    std::array<std::int32_t, chunk> alpha;
    mixRun(bytesOf(blended + from), bytesOf(lower + from), a1_.data() + from, a2_.data() + from,
           bytesOf(mixed_.data() + from), alpha.data(), count);
    // Every input was read above: out and outAlpha may be the lower rows themselves.
    std::memcpy(out + from, mixed_.data() + from, 3 * std::size_t(count));
    narrowRun(alpha.data(), outAlpha + from, count);
}

// Pixels [from, to) of the chunk, none of which has anything to mix.
void Combiner::select(const Rgb* blended, const Rgb* lower, Rgb* out, std::uint8_t* outAlpha, int from, int to,
                      bool lowerKept)
{
    if (from >= to)
        return;
    const int count = to - from;
    const Rgb* colour = blended + from;
    if (lowerKept) {
        selectRun(bytesOf(blended + from), bytesOf(lower + from), a1_.data() + from, a2_.data() + from,
                  bytesOf(mixed_.data() + from), count);
        colour = mixed_.data() + from;
    }
    std::memcpy(out + from, colour, 3 * std::size_t(count));
    maxRun(a1_.data() + from, a2_.data() + from, outAlpha + from, count);
}

bool Combiner::mixes(int i) const
{
    return a1_[std::size_t(i)] != 0 && a2_[std::size_t(i)] != 0 && a2_[std::size_t(i)] != 255;
}

void Combiner::operator()(const Run& run)
{
    for (int start = 0; start < run.count; start += chunk) {
        const int n = std::min(chunk, run.count - start);
        const Rgb* lower = run.lower + start;
        const Rgb* upper = run.upper + start;
        Rgb* out = run.out + start;
        std::uint8_t* outAlpha = run.outAlpha + start;
        const unsigned seen = levels_(run.lowerAlpha + start, run.upperAlpha + start,
                                      run.mask ? run.mask + start : nullptr, t1_, t2_, a1_.data(), a2_.data(), n);
        if (!(seen & anyBlended)) {
            // The upper layer shows nowhere here: the lower pixels stay, at alpha a1.
            if (out != lower)
                std::memcpy(out, lower, 3 * std::size_t(n));
            std::memcpy(outAlpha, a1_.data(), std::size_t(n));
            continue;
        }
        // Under Normal the blended pixel is the upper pixel itself.
        const Rgb* blended = upper;
        if (blend_) {
            blend_(upper, lower, blended_.data(), n);
            blended = blended_.data();
        }
        const bool lowerKept = seen & anyLowerKept;
        if (!(seen & anyMixed)) {
            select(blended, lower, out, outAlpha, 0, n, lowerKept);
            continue;
        }
        // Soft edges of a cut-out are a few pixels of a chunk: only the stretch from the first to
        // the last pixel that mixes goes through the doubles.
        int first = 0, last = n;
        while (!mixes(first))
            ++first;
        while (!mixes(last - 1))
            --last;
        select(blended, lower, out, outAlpha, 0, first, lowerKept);
        mix(blended, lower, out, outAlpha, first, last);
        select(blended, lower, out, outAlpha, last, n, lowerKept);
    }
}

} // namespace quill::merge
