#pragma once

#include "compose/KernelLevel.h"
#include "pixels/PixelTypes.h"

#include <cstdint>

// Row loops (baseline and AVX2, KernelLevel.h) of the four HSL blends (Hue, Saturation, Color, Luminosity) that give exactly what the
// per-pixel formulas of Hsl.h give, computed on runs of pixels laid out as separate arrays of
// doubles: every branch of the formulas becomes a choice between values computed for all lanes,
// and every division is made on a divisor that cannot be 0, so the compiler vectorises the loops.
// Each IEEE operation is the same operation in the same order as in the scalar code (the build
// has no fused multiply-add and no reassociation), so the results agree bit for bit.
namespace quill {

enum class HslMix : std::uint8_t { Hue, Saturation, Color, Luminosity };

template <HslMix Mix>
struct HslRows {
    static void inPlace(const Rgb* a, Rgb* b, int count) noexcept;
    QUILL_TARGET_AVX2 static void inPlaceAvx2(const Rgb* a, Rgb* b, int count) noexcept;
    static void to(const Rgb* a, const Rgb* b, Rgb* out, int count) noexcept;
    QUILL_TARGET_AVX2 static void toAvx2(const Rgb* a, const Rgb* b, Rgb* out, int count) noexcept;
    // Blends and mixes into d as BlendRowMixFn (BlendRow.h) does.
    static void mix(const Rgb* a, const std::uint8_t* alpha, int constant, Rgb* d, int count) noexcept;
    QUILL_TARGET_AVX2 static void mixAvx2(const Rgb* a, const std::uint8_t* alpha, int constant, Rgb* d, int count) noexcept;
    static void gather(const Rgb* sourceRow, const std::int32_t* columns, Rgb* b, int count) noexcept;
};

extern template struct HslRows<HslMix::Hue>;
extern template struct HslRows<HslMix::Saturation>;
extern template struct HslRows<HslMix::Color>;
extern template struct HslRows<HslMix::Luminosity>;

} // namespace quill
