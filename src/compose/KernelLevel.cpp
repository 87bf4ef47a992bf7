/*
 * Reports which kernel levels this processor can run, asking the CPU at run time only in builds
 * with AVX2 kernels, and keeps the best level found on the first call.
 */
#include "compose/KernelLevel.h"

namespace quill {

bool kernelLevelAvailable(KernelLevel level) noexcept
{
    if (level == KernelLevel::Baseline)
        return true;
#if QUILL_HAS_AVX2_KERNELS
    // AVX-512 kernels need every feature named by QUILL_TARGET_AVX512, AVX2 included.
    if (level == KernelLevel::Avx512)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return __builtin_cpu_supports("avx2");
#else
    // Without AVX2 kernels compiled in, only the baseline runs.
    return false;
#endif
}

KernelLevel bestKernelLevel() noexcept
{
    // A function-local static, so the processor is probed once on the first call; levels are tried
    // from the widest down.
    static const KernelLevel best = kernelLevelAvailable(KernelLevel::Avx512) ? KernelLevel::Avx512
                                    : kernelLevelAvailable(KernelLevel::Avx2) ? KernelLevel::Avx2
                                                                              : KernelLevel::Baseline;
    return best;
}

} // namespace quill
