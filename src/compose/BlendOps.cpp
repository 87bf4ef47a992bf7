#include "compose/BlendOps.h"

#include "compose/Blend.h"
#include "compose/BlendChannel.h"
#include "compose/BlendDivision.h"
#include "compose/BlendMix.h"
#include "compose/BlendOpCaption.h"
#include "compose/BlendPixel.h"
#include "compose/BlendTables.h"
#include "compose/BlendW3c.h"
#include "compose/BlendWords.h"
#include "compose/HslRows.h"
#include "compose/KernelLevel.h"

#include <cstddef>
#include <cstring>

// Every row loop is compiled twice, for the baseline and for AVX2 (KernelLevel.h): the loop
// bodies are inline templates, wrapped once per instruction set.

namespace quill {

namespace {

using Byte = std::uint8_t;
using blendmix::mixChannel;

// A kernel computes one operation. Per-channel kernels take two channel values and are run over
// the row as a flat byte array (blue, green and red alike); pixel kernels take whole pixels.
// make() fetches whatever the kernel reads (a table) once per row call. A kernel with an AVX2
// block (avx2Blocks) computes 32 channels at a time there by hand where the compiler would not;
// one with AVX2 words (WordOp, BlendWords.h) does so in the blend and in the fused mix.

template <int (*F)(int, int)> struct ChannelKernel {
    static constexpr bool perChannel = true;
    static ChannelKernel make() { return {}; }
    int operator()(int a, int b) const { return F(a, b); }
};

// An operation built on one product of bytes, with its AVX2 words written by hand.
template <int (*F)(int, int), class W> struct ProductKernel {
    static constexpr bool perChannel = true;
    using WordOp = W;
    static ProductKernel make() { return {}; }
    int operator()(int a, int b) const { return F(a, b); }
};

// The drawn pixel itself: the rows of Normal.
struct TakeKernel {
    static constexpr bool perChannel = true;
    using WordOp = blendwords::TakeWords;
    static TakeKernel make() { return {}; }
    int operator()(int a, int) const { return a; }
};

struct InterpolationKernel {
    static constexpr bool perChannel = true;
    const int* table;
    static InterpolationKernel make() { return {interpolationTable().data()}; }
    int operator()(int a, int b) const { return blendchannel::interpolation(table, a, b); }
};

// The soft-light formula, read from its table of all 65,536 results.
struct SoftLightKernel {
    static constexpr bool perChannel = true;
    static constexpr bool avx2Blocks = true;
    const Byte* table;
    static SoftLightKernel make() { return {softLightTable().data()}; }
    int operator()(int a, int b) const { return table[a * 256 + b]; }

#if QUILL_HAS_AVX2_KERNELS
    // Eight entries at once: a 4-byte gather at each entry (the table has 3 bytes to spare at its
    // end), of which the low byte is the entry.
    QUILL_TARGET_AVX2 __m256i entries8(const Byte* a, const Byte* b) const
    {
        const __m256i av = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)));
        const __m256i bv = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
        const __m256i index = _mm256_or_si256(_mm256_slli_epi32(av, 8), bv);
        const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 1);
        return _mm256_and_si256(words, _mm256_set1_epi32(0xFF));
    }

    QUILL_TARGET_AVX2 void block32(const Byte* a, const Byte* b, Byte* out) const
    {
        const __m256i w01 = _mm256_packus_epi32(entries8(a, b), entries8(a + 8, b + 8));
        const __m256i w23 = _mm256_packus_epi32(entries8(a + 16, b + 16), entries8(a + 24, b + 24));
        // The packs work within 128-bit halves; the dword permutation puts the groups back in order.
        const __m256i packed = _mm256_packus_epi16(w01, w23);
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(packed, order));
    }
#endif
};

template <Rgb (*F)(Rgb, Rgb)> struct PixelKernel {
    static constexpr bool perChannel = false;
    static PixelKernel make() { return {}; }
    Rgb operator()(Rgb a, Rgb b) const { return F(a, b); }
};

template <class K> constexpr bool usesAvx2Blocks()
{
    if constexpr (requires { K::avx2Blocks; })
        return K::avx2Blocks && QUILL_HAS_AVX2_KERNELS;
    else
        return false;
}

template <class K> constexpr bool handWritten()
{
    if constexpr (requires { typename K::WordOp; })
        return QUILL_HAS_AVX2_KERNELS;
    else
        return false;
}

const Byte* bytesOf(const Rgb* p)
{
    return reinterpret_cast<const Byte*>(p);
}
Byte* bytesOf(Rgb* p)
{
    return reinterpret_cast<Byte*>(p);
}
std::size_t byteCount(int count)
{
    return static_cast<std::size_t>(count) * sizeof(Rgb);
}

template <class K> Rgb applyToPixel(const K& k, Rgb a, Rgb b)
{
    if constexpr (K::perChannel)
        return Rgb{static_cast<Byte>(k(a.b, b.b)), static_cast<Byte>(k(a.g, b.g)),
                   static_cast<Byte>(k(a.r, b.r))};
    else
        return k(a, b);
}

// out[i] = k(a[i], b[i]) over n channels of a per-channel kernel.
template <KernelLevel L, class K>
QUILL_KERNEL_BODY void blendChannels(const K& k, const Byte* a, const Byte* b, Byte* out, std::size_t n)
{
    std::size_t i = 0;
#if QUILL_HAS_AVX2_KERNELS
    if constexpr (L == KernelLevel::Avx2 && usesAvx2Blocks<K>())
        for (; i + 32 <= n; i += 32)
            k.block32(a + i, b + i, out + i);
    if constexpr (L == KernelLevel::Avx512 && handWritten<K>())
        for (; i + 64 <= n; i += 64)
            blendwords::blend64<typename K::WordOp>(a + i, b + i, out + i);
    if constexpr (L != KernelLevel::Baseline && handWritten<K>())
        for (; i + 32 <= n; i += 32)
            blendwords::blend32<typename K::WordOp>(a + i, b + i, out + i);
#endif
    for (; i < n; ++i)
        out[i] = static_cast<Byte>(k(a[i], b[i]));
}

// out = op(a, b) for the `channels` channels of whole pixels from channel `start` on.
template <KernelLevel L, class K>
QUILL_KERNEL_BODY void blendSpan(const K& k, const Byte* a, const Byte* b, Byte* out, std::size_t channels)
{
    if constexpr (K::perChannel) {
        blendChannels<L>(k, a, b, out, channels);
    } else {
        for (std::size_t i = 0; i < channels; i += 3) {
            Rgb pa, pb;
            std::memcpy(&pa, a + i, 3);
            std::memcpy(&pb, b + i, 3);
            const Rgb r = k(pa, pb);
            std::memcpy(out + i, &r, 3);
        }
    }
}

// The per-channel kernels the compiler vectorises blend and mix in one loop; the others blend a
// block into the first-level cache and mix it from there.
template <class K> constexpr bool fusesMix()
{
    return K::perChannel && !usesAvx2Blocks<K>();
}

// The row forms of one operation. The loops index a, b and out alike, so the same row passed
// twice is safe; the compiler checks other overlaps at run time before vectorising.
template <class K> struct Rows {
    template <KernelLevel L> QUILL_KERNEL_BODY static void toBody(const Rgb* a, const Rgb* b, Rgb* out, int count)
    {
        if (count > 0)
            blendSpan<L>(K::make(), bytesOf(a), bytesOf(b), bytesOf(out), byteCount(count));
    }

    // d = mix(op(a, d), d, weight), the weight constant (alpha null) or alpha[i] per pixel.
    template <KernelLevel L>
    QUILL_KERNEL_BODY static void mixBody(const Rgb* a, const Byte* alpha, int constant, Rgb* d, int count)
    {
        if (count <= 0 || (!alpha && constant <= 0))
            return;
        const K k = K::make();
        const Byte* pa = bytesOf(a);
        Byte* pd = bytesOf(d);
        if (!alpha) {
            const blendmix::Word w = static_cast<blendmix::Word>(std::min(constant, 255));
            const std::size_t n = byteCount(count);
            if constexpr (fusesMix<K>()) {
                std::size_t i = 0;
#if QUILL_HAS_AVX2_KERNELS
                if constexpr (L == KernelLevel::Avx512 && handWritten<K>())
                    i = blendwords::mixWideByConstant<typename K::WordOp>(pa, pd, n, w);
                if constexpr (L != KernelLevel::Baseline && handWritten<K>())
                    i += blendwords::mixByConstant<typename K::WordOp>(pa + i, pd + i, n - i, w);
#endif
                for (; i < n; ++i)
                    pd[i] = mixChannel(static_cast<Byte>(k(pa[i], pd[i])), pd[i], w);
            } else {
                alignas(32) Byte blended[blendmix::blockChannels];
                for (std::size_t i = 0; i < n; i += blendmix::blockChannels) {
                    const std::size_t m = std::min<std::size_t>(blendmix::blockChannels, n - i);
                    blendSpan<L>(k, pa + i, pd + i, blended, m);
                    blendmix::mixFlat(blended, pd + i, m, w);
                }
            }
            return;
        }
#if QUILL_HAS_AVX2_KERNELS
        if constexpr (L != KernelLevel::Baseline && handWritten<K>()) {
            // Whole blocks by hand; the rest of the run below.
            const auto skip = [&](int done) {
                pa += byteCount(done);
                pd += byteCount(done);
                alpha += done;
                count -= done;
            };
            if constexpr (L == KernelLevel::Avx512)
                skip(blendwords::mixWideBlocksByAlpha<typename K::WordOp>(pa, alpha, pd, count));
            skip(blendwords::mixBlocksByAlpha<typename K::WordOp>(pa, alpha, pd, count));
        }
#endif
        blendmix::forEachVisibleBlock<L>(
            alpha, count, [&](std::size_t start, std::size_t n, const Byte* weights) __attribute__((always_inline)) {
                if constexpr (fusesMix<K>()) {
                    for (std::size_t i = 0; i < n; ++i)
                        pd[start + i] =
                            mixChannel(static_cast<Byte>(k(pa[start + i], pd[start + i])), pd[start + i], weights[i]);
                } else {
                    alignas(32) Byte blended[blendmix::blockChannels];
                    blendSpan<L>(k, pa + start, pd + start, blended, n);
                    blendmix::mixWeighted(blended, pd + start, weights, n);
                }
            });
    }

    static void inPlace(const Rgb* a, Rgb* b, int count) noexcept { toBody<KernelLevel::Baseline>(a, b, b, count); }
    QUILL_TARGET_AVX2 static void inPlaceAvx2(const Rgb* a, Rgb* b, int count) noexcept
    {
        toBody<KernelLevel::Avx2>(a, b, b, count);
    }
    static void to(const Rgb* a, const Rgb* b, Rgb* out, int count) noexcept
    {
        toBody<KernelLevel::Baseline>(a, b, out, count);
    }
    QUILL_TARGET_AVX2 static void toAvx2(const Rgb* a, const Rgb* b, Rgb* out, int count) noexcept
    {
        toBody<KernelLevel::Avx2>(a, b, out, count);
    }
    static void mix(const Rgb* a, const Byte* alpha, int constant, Rgb* d, int count) noexcept
    {
        mixBody<KernelLevel::Baseline>(a, alpha, constant, d, count);
    }
    QUILL_TARGET_AVX2 static void mixAvx2(const Rgb* a, const Byte* alpha, int constant, Rgb* d, int count) noexcept
    {
        mixBody<KernelLevel::Avx2>(a, alpha, constant, d, count);
    }

    // The kernels written by hand have AVX-512 forms as well.
    static constexpr bool avx512Forms = handWritten<K>();
    QUILL_TARGET_AVX512 static void inPlaceAvx512(const Rgb* a, Rgb* b, int count) noexcept
        requires(handWritten<K>())
    {
        toBody<KernelLevel::Avx512>(a, b, b, count);
    }
    QUILL_TARGET_AVX512 static void toAvx512(const Rgb* a, const Rgb* b, Rgb* out, int count) noexcept
        requires(handWritten<K>())
    {
        toBody<KernelLevel::Avx512>(a, b, out, count);
    }
    QUILL_TARGET_AVX512 static void mixAvx512(const Rgb* a, const Byte* alpha, int constant, Rgb* d,
                                              int count) noexcept
        requires(handWritten<K>())
    {
        mixBody<KernelLevel::Avx512>(a, alpha, constant, d, count);
    }

    static void gather(const Rgb* sourceRow, const std::int32_t* columns, Rgb* b, int count) noexcept
    {
        const K k = K::make();
        for (int i = 0; i < count; ++i)
            b[i] = applyToPixel(k, sourceRow[columns[i]], b[i]);
    }
};

// Normal: the drawn pixel replaces b, so the rows are copies, and the mixed form is the plain mix.
struct CopyRows {
    static void inPlace(const Rgb* a, Rgb* b, int count) noexcept
    {
        if (count > 0 && a != b)
            std::memcpy(b, a, byteCount(count));
    }
    static void to(const Rgb* a, const Rgb*, Rgb* out, int count) noexcept
    {
        if (count > 0 && a != out)
            std::memcpy(out, a, byteCount(count));
    }
    static constexpr auto inPlaceAvx2 = &inPlace;
    static constexpr auto toAvx2 = &to;
    static constexpr auto mix = &Rows<TakeKernel>::mix;
    static constexpr auto mixAvx2 = &Rows<TakeKernel>::mixAvx2;
    static constexpr bool avx512Mix = true;
    static constexpr auto mixAvx512 = &Rows<TakeKernel>::mixAvx512;
    static void gather(const Rgb* sourceRow, const std::int32_t* columns, Rgb* b, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            b[i] = sourceRow[columns[i]];
    }
};

// An operation value beyond the list: b stays as it is (mixing b with itself changes nothing).
struct KeepRows {
    static void inPlace(const Rgb*, Rgb*, int) noexcept {}
    static void to(const Rgb*, const Rgb* b, Rgb* out, int count) noexcept
    {
        if (count > 0 && b != out)
            std::memcpy(out, b, byteCount(count));
    }
    static void mix(const Rgb*, const Byte*, int, Rgb*, int) noexcept {}
    static constexpr auto inPlaceAvx2 = &inPlace;
    static constexpr auto toAvx2 = &to;
    static constexpr auto mixAvx2 = &mix;
    static void gather(const Rgb*, const std::int32_t*, Rgb*, int) noexcept {}
};

template <class R> constexpr BlendRowRoutines rowsOf()
{
    BlendRowRoutines rows{{R::inPlace, R::inPlaceAvx2, nullptr}, {R::to, R::toAvx2, nullptr}, R::gather,
                          {R::mix, R::mixAvx2, nullptr}};
    if constexpr (requires { R::avx512Forms; }) {
        if constexpr (R::avx512Forms) {
            rows.inPlace.avx512 = R::inPlaceAvx512;
            rows.to.avx512 = R::toAvx512;
            rows.mix.avx512 = R::mixAvx512;
        }
    }
    if constexpr (requires { R::avx512Mix; })
        rows.mix.avx512 = R::mixAvx512;
    return rows;
}

template <int (*F)(int, int)> using ChannelRows = Rows<ChannelKernel<F>>;

template <Rgb (*F)(Rgb, Rgb)> using PixelRows = Rows<PixelKernel<F>>;

// The pixel routine of a kernel: per-channel kernels run on blue, green and red alike.
template <class K> Rgb pixelOf(Rgb a, Rgb b) noexcept
{
    return applyToPixel(K::make(), a, b);
}

// Soft light per pixel follows its formula; the rows read the same results from a table.
using SoftLightFormula = ChannelKernel<blendchannel::softLight>;

template <int (*F)(int, int)> constexpr BlendOpEntry channelOp(BlendOp op, const char* caption)
{
    return {op, caption, rowsOf<ChannelRows<F>>(), &pixelOf<ChannelKernel<F>>};
}

template <int (*F)(int, int), class W> constexpr BlendOpEntry productOp(BlendOp op, const char* caption)
{
    return {op, caption, rowsOf<Rows<ProductKernel<F, W>>>(), &pixelOf<ChannelKernel<F>>};
}

// A division-based operation: rows on the vectorisable form (BlendDivision.h), the pixel routine on
// the formula itself.
template <int (*Formula)(int, int), int (*Rows)(int, int)>
constexpr BlendOpEntry divisionOp(BlendOp op, const char* caption)
{
    return {op, caption, rowsOf<ChannelRows<Rows>>(), &pixelOf<ChannelKernel<Formula>>};
}

template <Rgb (*F)(Rgb, Rgb)> constexpr BlendOpEntry pixelOp(BlendOp op, const char* caption)
{
    return {op, caption, rowsOf<PixelRows<F>>(), &pixelOf<PixelKernel<F>>};
}

// The HSL operations: rows on lanes of doubles (HslRows.h), the pixel formula for single pixels.
template <HslMix Mix, Rgb (*F)(Rgb, Rgb)> constexpr BlendOpEntry hslOp(BlendOp op, const char* caption)
{
    return {op, caption, rowsOf<HslRows<Mix>>(), &pixelOf<PixelKernel<F>>};
}

namespace c = blendchannel;
namespace p = blendpixel;
namespace d = blenddivision;
namespace w = blendw3c;

// One line per operation, in BlendOp value order.
constexpr std::array<BlendOpEntry, blendOpCount> table{{
    {BlendOp::Normal, "Normal", rowsOf<CopyRows>(), &pixelOf<PixelKernel<p::normal>>},
    channelOp<c::add>(BlendOp::Add, "Add (Additive)"),
    channelOp<c::sub>(BlendOp::Sub, "Sub (Difference)"),
    divisionOp<c::div, d::div>(BlendOp::Div, "Div"),
    productOp<c::mul, blendwords::MulWords>(BlendOp::Mul, "Mul"),
    channelOp<c::bitOr>(BlendOp::Or, "OR"),
    channelOp<c::bitAnd>(BlendOp::And, "AND"),
    channelOp<c::bitXor>(BlendOp::Xor, "XOR"),
    channelOp<c::lighten>(BlendOp::Max, "MAX (Lighten)"),
    channelOp<c::darken>(BlendOp::Min, "MIN (Darken)"),
    channelOp<c::average>(BlendOp::Average, "Average"),
    productOp<c::screen, blendwords::ScreenWords>(BlendOp::Screen, "Screen"),
    channelOp<c::negation>(BlendOp::Negation, "Negation"),
    channelOp<c::exclusion>(BlendOp::Exclusion, "Exclusion"),
    productOp<c::overlay, blendwords::OverlayWords>(BlendOp::Overlay, "Overlay"),
    productOp<c::hardLight, blendwords::HardLightWords>(BlendOp::HardLight, "HardLight"),
    {BlendOp::SoftLight, "SoftLight", rowsOf<Rows<SoftLightKernel>>(), &pixelOf<SoftLightFormula>},
    channelOp<c::xFader>(BlendOp::XFader, "XFader"),
    divisionOp<c::colorEdge, d::colorEdge>(BlendOp::ColorEdge, "ColorEdge"),
    divisionOp<c::colorBurn, d::colorBurn>(BlendOp::ColorBurn, "ColorBurn"),
    divisionOp<c::inverseColorDodge, d::inverseColorDodge>(BlendOp::InverseColorDodge, "InverseColorDodge"),
    divisionOp<c::inverseColorBurn, d::inverseColorBurn>(BlendOp::InverseColorBurn, "InverseColorBurn"),
    divisionOp<c::softDodge, d::softDodge>(BlendOp::SoftDodge, "SoftDodge"),
    divisionOp<c::softBurn, d::softBurn>(BlendOp::SoftBurn, "SoftBurn"),
    divisionOp<c::reflect, d::reflect>(BlendOp::Reflect, "Reflect"),
    divisionOp<c::glow, d::glow>(BlendOp::Glow, "Glow"),
    divisionOp<c::freeze, d::freeze>(BlendOp::Freeze, "Freeze"),
    divisionOp<c::eat, d::eat>(BlendOp::Eat, "Eat"),
    channelOp<c::subtractive>(BlendOp::Subtractive, "Subtractive"),
    {BlendOp::Interpolation, "Interpolation", rowsOf<Rows<InterpolationKernel>>(),
     &pixelOf<InterpolationKernel>},
    channelOp<c::stamp>(BlendOp::Stamp, "Stamp"),
    pixelOp<p::red>(BlendOp::Red, "Red"),
    pixelOp<p::green>(BlendOp::Green, "Green"),
    pixelOp<p::blue>(BlendOp::Blue, "Blue"),
    hslOp<HslMix::Hue, p::hue>(BlendOp::Hue, "Hue"),
    hslOp<HslMix::Saturation, p::saturation>(BlendOp::Saturation, "Saturation"),
    hslOp<HslMix::Color, p::color>(BlendOp::Color, "Color"),
    hslOp<HslMix::Luminosity, p::luminosity>(BlendOp::Luminosity, "Luminosity"),
    channelOp<w::softLight>(BlendOp::W3cSoftLight, "Soft Light (W3C)"),
    pixelOp<w::hue>(BlendOp::W3cHue, "Hue (W3C)"),
    pixelOp<w::saturation>(BlendOp::W3cSaturation, "Saturation (W3C)"),
    pixelOp<w::color>(BlendOp::W3cColor, "Color (W3C)"),
    pixelOp<w::luminosity>(BlendOp::W3cLuminosity, "Luminosity (W3C)"),
}};

constexpr bool inValueOrder()
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (static_cast<std::size_t>(table[i].op) != i)
            return false;
    return true;
}
static_assert(table.size() == std::size_t(BlendOp::W3cLuminosity) + 1, "every operation has its entry");
static_assert(inValueOrder(), "entries in BlendOp value order");

} // namespace

const std::array<BlendOpEntry, blendOpCount>& blendOpTable() noexcept
{
    return table;
}

// --- The interfaces drawn from the table -------------------------------------------------------------

void blend(const Rgb& a, Rgb& b, BlendOp op) noexcept
{
    if (isValidBlendOp(op))
        b = table[static_cast<std::size_t>(op)].pixel(a, b);
}

void blendRgba(const Rgba& a, Rgba& b, BlendOp op) noexcept
{
    Rgb colour{b.b, b.g, b.r};
    blend(Rgb{a.b, a.g, a.r}, colour, op);
    b.b = colour.b;
    b.g = colour.g;
    b.r = colour.r;
}

namespace {

const BlendRowRoutines& rowsFor(BlendOp op)
{
    static constexpr BlendRowRoutines keep = rowsOf<KeepRows>();
    return isValidBlendOp(op) ? table[static_cast<std::size_t>(op)].rows : keep;
}

} // namespace

BlendRowFn blendRowFunction(BlendOp op, KernelLevel level) noexcept
{
    return rowsFor(op).inPlace.at(level);
}

BlendRowFn blendRowFunction(BlendOp op) noexcept
{
    return blendRowFunction(op, bestKernelLevel());
}

BlendRowToFn blendRowToFunction(BlendOp op, KernelLevel level) noexcept
{
    return rowsFor(op).to.at(level);
}

BlendRowToFn blendRowToFunction(BlendOp op) noexcept
{
    return blendRowToFunction(op, bestKernelLevel());
}

BlendRowMixFn blendRowMixFunction(BlendOp op, KernelLevel level) noexcept
{
    return rowsFor(op).mix.at(level);
}

BlendRowMixFn blendRowMixFunction(BlendOp op) noexcept
{
    return blendRowMixFunction(op, bestKernelLevel());
}

BlendRowGatherFn blendRowGatherFunction(BlendOp op) noexcept
{
    return rowsFor(op).gather;
}

const char* blendOpCaption(BlendOp op) noexcept
{
    return isValidBlendOp(op) ? table[static_cast<std::size_t>(op)].caption : "";
}

} // namespace quill
