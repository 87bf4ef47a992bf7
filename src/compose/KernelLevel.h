#pragma once

#include <cstdint>

// The instruction sets a pixel kernel is compiled for. Each vectorised kernel exists twice, for
// the baseline (16-byte vectors, any x86-64) and for AVX2 (32-byte vectors); the few written by
// hand for the most used operations (BlendWords.h) have a third form for AVX-512 (64-byte
// vectors, with the byte permutations of VBMI). The variant is chosen once per drawing from what
// the processor offers, never per pixel. All variants give the same bytes: they run the same
// integer and IEEE double arithmetic in the same order.
namespace quill {

enum class KernelLevel : std::uint8_t { Baseline, Avx2, Avx512 };

// Whether this processor runs kernels of `level` (the baseline always).
bool kernelLevelAvailable(KernelLevel level) noexcept;

// The best level this processor runs; read once and kept.
KernelLevel bestKernelLevel() noexcept;

// The kernels of one signature, one per level; a kernel without an AVX-512 form runs its AVX2
// form there.
template <class Fn>
struct KernelPair {
    Fn baseline = nullptr;
    Fn avx2 = nullptr;
    Fn avx512 = nullptr;
    Fn at(KernelLevel level) const noexcept
    {
        if (level == KernelLevel::Avx512 && avx512)
            return avx512;
        return level != KernelLevel::Baseline && avx2 ? avx2 : baseline;
    }
};

} // namespace quill

// QUILL_TARGET_AVX2 before a function definition compiles that function for AVX2; it must only be
// called once kernelLevelAvailable(KernelLevel::Avx2) said yes (QUILL_TARGET_AVX512 likewise).
// Plain inline code called from it (the kernel bodies) is compiled for AVX2 along with it. Elsewhere the macro is empty and the
// "AVX2" variants are baseline code.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILL_HAS_AVX2_KERNELS 1
#define QUILL_TARGET_AVX2 __attribute__((target("avx2")))
#define QUILL_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi")))
#else
#define QUILL_HAS_AVX2_KERNELS 0
#define QUILL_TARGET_AVX2
#define QUILL_TARGET_AVX512
#endif

#define QUILL_KERNEL_BODY [[gnu::always_inline]] inline
