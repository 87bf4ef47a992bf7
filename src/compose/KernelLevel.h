#pragma once

#include <cstdint>

// The instruction sets a pixel kernel is compiled for. Each vectorised kernel exists twice, for
// the baseline (16-byte vectors, any x86-64) and for AVX2 (32-byte vectors); the variant is
// chosen once per drawing from what the processor offers, never per pixel. Both variants give the
// same bytes: they run the same integer and IEEE double arithmetic in the same order.
namespace quill {

enum class KernelLevel : std::uint8_t { Baseline, Avx2 };

// Whether this processor runs kernels of `level` (the baseline always).
bool kernelLevelAvailable(KernelLevel level) noexcept;

// The best level this processor runs; read once and kept.
KernelLevel bestKernelLevel() noexcept;

// A pair of kernels of the same signature, one per level.
template <class Fn>
struct KernelPair {
    Fn baseline = nullptr;
    Fn avx2 = nullptr;
    Fn at(KernelLevel level) const noexcept { return level == KernelLevel::Avx2 && avx2 ? avx2 : baseline; }
};

} // namespace quill

// QUILL_TARGET_AVX2 before a function definition compiles that function for AVX2; it must only be
// called once kernelLevelAvailable(KernelLevel::Avx2) said yes. Plain inline code called from it
// (the kernel bodies) is compiled for AVX2 along with it. Elsewhere the macro is empty and the
// "AVX2" variants are baseline code.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILL_HAS_AVX2_KERNELS 1
#define QUILL_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define QUILL_HAS_AVX2_KERNELS 0
#define QUILL_TARGET_AVX2
#endif

#define QUILL_KERNEL_BODY [[gnu::always_inline]] inline
