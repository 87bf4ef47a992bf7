#include "compose/BlendOps.h"

#include "compose/Blend.h"
#include "compose/BlendChannel.h"
#include "compose/BlendOpCaption.h"
#include "compose/BlendPixel.h"
#include "compose/HslRows.h"
#include "compose/BlendTables.h"
#include "layers/CpuDispatch.h"

#include <cstddef>
#include <cstring>

// The row loops get an AVX2 variant (32 bytes a step) next to the 16-byte baseline.

namespace quill {

namespace {

using Byte = std::uint8_t;

// A kernel computes one operation. Per-channel kernels take two channel values and are run over
// the row as a flat byte array (blue, green and red alike); pixel kernels take whole pixels.
// make() fetches whatever the kernel reads (a table) once per row call.

template <int (*F)(int, int)> struct ChannelKernel {
    static constexpr bool perChannel = true;
    static ChannelKernel make() { return {}; }
    int operator()(int a, int b) const { return F(a, b); }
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
    const Byte* table;
    static SoftLightKernel make() { return {softLightTable().data()}; }
    int operator()(int a, int b) const { return table[a * 256 + b]; }
};

template <Rgb (*F)(Rgb, Rgb)> struct PixelKernel {
    static constexpr bool perChannel = false;
    static PixelKernel make() { return {}; }
    Rgb operator()(Rgb a, Rgb b) const { return F(a, b); }
};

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

// The three row forms of one operation. The loops index a, b and out alike, so the same row
// passed twice is safe; the compiler checks other overlaps at run time before vectorising.
template <class K> struct Rows {
    QUILL_AVX2_CLONE static void inPlace(const Rgb* a, Rgb* b, int count) noexcept
    {
        if (count <= 0)
            return;
        const K k = K::make();
        if constexpr (K::perChannel) {
            const Byte* pa = bytesOf(a);
            Byte* pb = bytesOf(b);
            const std::size_t n = byteCount(count);
            for (std::size_t i = 0; i < n; ++i)
                pb[i] = static_cast<Byte>(k(pa[i], pb[i]));
        } else {
            for (int i = 0; i < count; ++i)
                b[i] = k(a[i], b[i]);
        }
    }

    QUILL_AVX2_CLONE static void to(const Rgb* a, const Rgb* b, Rgb* out, int count) noexcept
    {
        if (count <= 0)
            return;
        const K k = K::make();
        if constexpr (K::perChannel) {
            const Byte* pa = bytesOf(a);
            const Byte* pb = bytesOf(b);
            Byte* po = bytesOf(out);
            const std::size_t n = byteCount(count);
            for (std::size_t i = 0; i < n; ++i)
                po[i] = static_cast<Byte>(k(pa[i], pb[i]));
        } else {
            for (int i = 0; i < count; ++i)
                out[i] = k(a[i], b[i]);
        }
    }

    static void gather(const Rgb* sourceRow, const std::int32_t* columns, Rgb* b, int count) noexcept
    {
        const K k = K::make();
        for (int i = 0; i < count; ++i)
            b[i] = applyToPixel(k, sourceRow[columns[i]], b[i]);
    }
};

// Normal: the drawn pixel replaces b, so the rows are copies.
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
    static void gather(const Rgb* sourceRow, const std::int32_t* columns, Rgb* b, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            b[i] = sourceRow[columns[i]];
    }
};

// An operation value beyond the list: b stays as it is.
struct KeepRows {
    static void inPlace(const Rgb*, Rgb*, int) noexcept {}
    static void to(const Rgb*, const Rgb* b, Rgb* out, int count) noexcept
    {
        if (count > 0 && b != out)
            std::memcpy(out, b, byteCount(count));
    }
    static void gather(const Rgb*, const std::int32_t*, Rgb*, int) noexcept {}
};

template <class R> constexpr BlendRowRoutines rowsOf()
{
    return {&R::inPlace, &R::to, &R::gather};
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

// One line per operation, in BlendOp value order.
constexpr std::array<BlendOpEntry, blendOpCount> table{{
    {BlendOp::Normal, "Normal", rowsOf<CopyRows>(), &pixelOf<PixelKernel<p::normal>>},
    channelOp<c::add>(BlendOp::Add, "Add (Additive)"),
    channelOp<c::sub>(BlendOp::Sub, "Sub (Difference)"),
    channelOp<c::div>(BlendOp::Div, "Div"),
    channelOp<c::mul>(BlendOp::Mul, "Mul"),
    channelOp<c::bitOr>(BlendOp::Or, "OR"),
    channelOp<c::bitAnd>(BlendOp::And, "AND"),
    channelOp<c::bitXor>(BlendOp::Xor, "XOR"),
    channelOp<c::lighten>(BlendOp::Max, "MAX (Lighten)"),
    channelOp<c::darken>(BlendOp::Min, "MIN (Darken)"),
    channelOp<c::average>(BlendOp::Average, "Average"),
    channelOp<c::screen>(BlendOp::Screen, "Screen"),
    channelOp<c::negation>(BlendOp::Negation, "Negation"),
    channelOp<c::exclusion>(BlendOp::Exclusion, "Exclusion"),
    channelOp<c::overlay>(BlendOp::Overlay, "Overlay"),
    channelOp<c::hardLight>(BlendOp::HardLight, "HardLight"),
    {BlendOp::SoftLight, "SoftLight", rowsOf<Rows<SoftLightKernel>>(), &pixelOf<SoftLightFormula>},
    channelOp<c::xFader>(BlendOp::XFader, "XFader"),
    channelOp<c::colorEdge>(BlendOp::ColorEdge, "ColorEdge"),
    channelOp<c::colorBurn>(BlendOp::ColorBurn, "ColorBurn"),
    channelOp<c::inverseColorDodge>(BlendOp::InverseColorDodge, "InverseColorDodge"),
    channelOp<c::inverseColorBurn>(BlendOp::InverseColorBurn, "InverseColorBurn"),
    channelOp<c::softDodge>(BlendOp::SoftDodge, "SoftDodge"),
    channelOp<c::softBurn>(BlendOp::SoftBurn, "SoftBurn"),
    channelOp<c::reflect>(BlendOp::Reflect, "Reflect"),
    channelOp<c::glow>(BlendOp::Glow, "Glow"),
    channelOp<c::freeze>(BlendOp::Freeze, "Freeze"),
    channelOp<c::eat>(BlendOp::Eat, "Eat"),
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
}};

constexpr bool inValueOrder()
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (static_cast<std::size_t>(table[i].op) != i)
            return false;
    return true;
}
static_assert(table.size() == std::size_t(BlendOp::Luminosity) + 1, "every operation has its entry");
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

BlendRowFn blendRowFunction(BlendOp op) noexcept
{
    return isValidBlendOp(op) ? table[static_cast<std::size_t>(op)].rows.inPlace : &KeepRows::inPlace;
}

BlendRowToFn blendRowToFunction(BlendOp op) noexcept
{
    return isValidBlendOp(op) ? table[static_cast<std::size_t>(op)].rows.to : &KeepRows::to;
}

BlendRowGatherFn blendRowGatherFunction(BlendOp op) noexcept
{
    return isValidBlendOp(op) ? table[static_cast<std::size_t>(op)].rows.gather : &KeepRows::gather;
}

const char* blendOpCaption(BlendOp op) noexcept
{
    return isValidBlendOp(op) ? table[static_cast<std::size_t>(op)].caption : "";
}

} // namespace quill
