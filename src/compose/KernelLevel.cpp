#include "compose/KernelLevel.h"

namespace quill {

bool kernelLevelAvailable(KernelLevel level) noexcept
{
    if (level == KernelLevel::Baseline)
        return true;
#if QUILL_HAS_AVX2_KERNELS
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

KernelLevel bestKernelLevel() noexcept
{
    static const KernelLevel best =
        kernelLevelAvailable(KernelLevel::Avx2) ? KernelLevel::Avx2 : KernelLevel::Baseline;
    return best;
}

} // namespace quill
