/*
 * Builds three compile-time tables of row routines indexed by BlendOp: blend in place, blend into
 * a separate output, and blend a source read through a column table. Each operation's routines
 * come from Rows instantiated on a kernel type. The kernel's perChannel flag picks either one loop
 * over the row's bytes or a loop over whole pixels, and make() fetches any lookup table once per
 * call. Normal uses block copies, and a value rejected by isValidBlendOp gets KeepRows, which
 * leaves b unchanged. The public functions index the tables, so a caller fetches a routine once
 * and calls it for each row.
 */
#include "compose/BlendRow.h"

#include "compose/Blend.h"
#include "compose/BlendChannel.h"
#include "compose/BlendPixel.h"
#include "compose/BlendTables.h"
#include "compose/HslRows.h"
#include "layers/CpuDispatch.h"

#include <array>
#include <cstddef>
#include <cstring>

// The row loops get an AVX2 variant (32 bytes a step) next to the 16-byte baseline.

namespace quill {

namespace {

using Byte = std::uint8_t;

// A kernel computes one operation. Per-channel kernels take two channel values and are run over
// the row as a flat byte array (blue, green and red alike); pixel kernels take whole pixels.
// make() fetches whatever the kernel reads (a table) once per row call.

template <int (*F)(int, int)>
struct ChannelKernel {
    // perChannel true lets Rows run F over every byte of the row, so F must treat blue, green and
    // red the same way.
    static constexpr bool perChannel = true;
    static ChannelKernel make() { return {}; }
    int operator()(int a, int b) const { return F(a, b); }
};

struct InterpolationKernel {
    static constexpr bool perChannel = true;
    const int* table;
    // The kernel keeps only a pointer into the function-local static table, which lives for the
    // rest of the program, so one fetch serves the whole row.
    static InterpolationKernel make() { return {interpolationTable().data()}; }
    int operator()(int a, int b) const { return blendchannel::interpolation(table, a, b); }
};

// The soft-light formula, read from its table of all 65,536 results.
struct SoftLightKernel {
    static constexpr bool perChannel = true;
    const Byte* table;
    static SoftLightKernel make() { return {softLightTable().data()}; }
    // Both arguments are bytes, so the index stays below 65,536; for example a = 200, b = 10 reads
    // entry 51,210.
    int operator()(int a, int b) const { return table[a * 256 + b]; }
};

template <Rgb (*F)(Rgb, Rgb)>
struct PixelKernel {
    static constexpr bool perChannel = false;
    static PixelKernel make() { return {}; }
    Rgb operator()(Rgb a, Rgb b) const { return F(a, b); }
};

// The row loops treat an Rgb array as a flat byte array through these casts.
const Byte* bytesOf(const Rgb* p) { return reinterpret_cast<const Byte*>(p); }
Byte* bytesOf(Rgb* p) { return reinterpret_cast<Byte*>(p); }
// The count is widened to size_t before the multiply, so a large pixel count cannot overflow int.
std::size_t byteCount(int count) { return static_cast<std::size_t>(count) * sizeof(Rgb); }

template <class K>
Rgb applyToPixel(const K& k, Rgb a, Rgb b)
{
    // The gathered form needs this per-pixel path because the column lookup breaks the flat byte
    // layout; a per-channel kernel is then applied to each field in turn.
    if constexpr (K::perChannel)
        return Rgb{static_cast<Byte>(k(a.b, b.b)), static_cast<Byte>(k(a.g, b.g)),
                   static_cast<Byte>(k(a.r, b.r))};
    else
        return k(a, b);
}

// The three row forms of one operation. The loops index a, b and out alike, so the same row
// passed twice is safe; the compiler checks other overlaps at run time before vectorising.
template <class K>
struct Rows {
    QUILL_AVX2_CLONE static void inPlace(const Rgb* a, Rgb* b, int count) noexcept
    {
        // Returning here also keeps a negative count from reaching byteCount, where it would
        // convert to a huge size_t.
        if (count <= 0)
            return;
        const K k = K::make();
        if constexpr (K::perChannel) {
            const Byte* pa = bytesOf(a);
            Byte* pb = bytesOf(b);
            const std::size_t n = byteCount(count);
            // Element i of pb depends only on element i of pa and pb, so a == b gives the same
            // result as separate rows.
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

    // count <= 0 simply skips the loop; each columns[i] is used as given to index sourceRow.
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
        // When a == b, b already holds the result, and memcpy must not be given an overlapping
        // source and destination, so the copy is skipped.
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
    // The result of an unknown operation is b itself, so out receives a copy of b and a is
    // ignored.
    static void to(const Rgb*, const Rgb* b, Rgb* out, int count) noexcept
    {
        if (count > 0 && b != out)
            std::memcpy(out, b, byteCount(count));
    }
    static void gather(const Rgb*, const std::int32_t*, Rgb*, int) noexcept {}
};

struct RowTables {
    // The entries start as null pointers, and makeRowTables fills each slot by name.
    std::array<BlendRowFn, blendOpCount> inPlace{};
    std::array<BlendRowToFn, blendOpCount> to{};
    std::array<BlendRowGatherFn, blendOpCount> gather{};
};

template <class R>
constexpr void put(RowTables& t, BlendOp op)
{
    // The enumerator's value is the slot, so it must lie in 0..blendOpCount-1; put is only called
    // with named enumerators.
    const auto i = static_cast<std::size_t>(op);
    t.inPlace[i] = &R::inPlace;
    t.to[i] = &R::to;
    t.gather[i] = &R::gather;
}

template <int (*F)(int, int)>
using ChannelRows = Rows<ChannelKernel<F>>;

template <Rgb (*F)(Rgb, Rgb)>
using PixelRows = Rows<PixelKernel<F>>;

constexpr RowTables makeRowTables()
{
    namespace c = blendchannel;
    namespace p = blendpixel;
    // Because this runs in a constant expression, the tables hold function addresses fixed at
    // compile time, and no static initialiser has to run before the first lookup.
    RowTables t;
    put<CopyRows>(t, BlendOp::Normal);
    put<ChannelRows<c::add>>(t, BlendOp::Add);
    put<ChannelRows<c::sub>>(t, BlendOp::Sub);
    put<ChannelRows<c::div>>(t, BlendOp::Div);
    put<ChannelRows<c::mul>>(t, BlendOp::Mul);
    put<ChannelRows<c::bitOr>>(t, BlendOp::Or);
    put<ChannelRows<c::bitAnd>>(t, BlendOp::And);
    put<ChannelRows<c::bitXor>>(t, BlendOp::Xor);
    put<ChannelRows<c::lighten>>(t, BlendOp::Max);
    put<ChannelRows<c::darken>>(t, BlendOp::Min);
    put<ChannelRows<c::average>>(t, BlendOp::Average);
    put<ChannelRows<c::screen>>(t, BlendOp::Screen);
    put<ChannelRows<c::negation>>(t, BlendOp::Negation);
    put<ChannelRows<c::exclusion>>(t, BlendOp::Exclusion);
    put<ChannelRows<c::overlay>>(t, BlendOp::Overlay);
    put<ChannelRows<c::hardLight>>(t, BlendOp::HardLight);
    // SoftLight and Interpolation use their own kernels, which read the lookup tables instead of
    // calling a BlendChannel function.
    put<Rows<SoftLightKernel>>(t, BlendOp::SoftLight);
    put<ChannelRows<c::xFader>>(t, BlendOp::XFader);
    put<ChannelRows<c::colorEdge>>(t, BlendOp::ColorEdge);
    put<ChannelRows<c::colorBurn>>(t, BlendOp::ColorBurn);
    put<ChannelRows<c::inverseColorDodge>>(t, BlendOp::InverseColorDodge);
    put<ChannelRows<c::inverseColorBurn>>(t, BlendOp::InverseColorBurn);
    put<ChannelRows<c::softDodge>>(t, BlendOp::SoftDodge);
    put<ChannelRows<c::softBurn>>(t, BlendOp::SoftBurn);
    put<ChannelRows<c::reflect>>(t, BlendOp::Reflect);
    put<ChannelRows<c::glow>>(t, BlendOp::Glow);
    put<ChannelRows<c::freeze>>(t, BlendOp::Freeze);
    put<ChannelRows<c::eat>>(t, BlendOp::Eat);
    put<ChannelRows<c::subtractive>>(t, BlendOp::Subtractive);
    put<Rows<InterpolationKernel>>(t, BlendOp::Interpolation);
    put<ChannelRows<c::stamp>>(t, BlendOp::Stamp);
    // Red, Green and Blue move channels between positions, so they need whole pixels and cannot
    // run over a flat byte array.
    put<PixelRows<p::red>>(t, BlendOp::Red);
    put<PixelRows<p::green>>(t, BlendOp::Green);
    put<PixelRows<p::blue>>(t, BlendOp::Blue);
    put<HslRows<HslMix::Hue>>(t, BlendOp::Hue);
    put<HslRows<HslMix::Saturation>>(t, BlendOp::Saturation);
    put<HslRows<HslMix::Color>>(t, BlendOp::Color);
    put<HslRows<HslMix::Luminosity>>(t, BlendOp::Luminosity);
    return t;
}

// Every operation is put explicitly by name, so the table cannot drift from the enum's order.
constexpr RowTables rowTables = makeRowTables();

} // namespace

BlendRowFn blendRowFunction(BlendOp op) noexcept
{
    // An out-of-range value yields KeepRows instead of an index past the table.
    return isValidBlendOp(op) ? rowTables.inPlace[static_cast<std::size_t>(op)] : &KeepRows::inPlace;
}

BlendRowToFn blendRowToFunction(BlendOp op) noexcept
{
    return isValidBlendOp(op) ? rowTables.to[static_cast<std::size_t>(op)] : &KeepRows::to;
}

BlendRowGatherFn blendRowGatherFunction(BlendOp op) noexcept
{
    return isValidBlendOp(op) ? rowTables.gather[static_cast<std::size_t>(op)] : &KeepRows::gather;
}

} // namespace quill
