/*
 * Compiles the cylinder row kernels twice from one included source, once per instruction-set
 * target and namespace, and chooses between them at run time. Processor support is queried through
 * OpenCV once and cached in function statics. The AVX-512 set counts as present only if the AVX2
 * set is present too.
 */
#include "filters/CylinderRows.h"

#include <opencv2/core/utility.hpp>

// The rows compiled twice: for AVX2 with FMA, and for AVX-512, whose wider vectors and masked
// choices run them more than twice as fast where the processor has it.
#define QUILL_ROWS_TARGET [[gnu::target("avx2,fma")]]
// The two macros give the included kernel its target attribute and its namespace. They are
// undefined after each inclusion so that the second inclusion can define them afresh.
#define QUILL_ROWS_NAMESPACE avx2
#include "filters/CylinderRowsKernel.inc"
#undef QUILL_ROWS_TARGET
#undef QUILL_ROWS_NAMESPACE

#define QUILL_ROWS_TARGET [[gnu::target("avx512f,avx512bw,avx512vl,avx512dq,avx2,fma,prefer-vector-width=512")]]
#define QUILL_ROWS_NAMESPACE avx512
#include "filters/CylinderRowsKernel.inc"
#undef QUILL_ROWS_TARGET
#undef QUILL_ROWS_NAMESPACE

namespace quill {

bool hasVectorInstructions(VectorInstructions instructions)
{
    static const bool avx2 = cv::checkHardwareSupport(CV_CPU_AVX2) && cv::checkHardwareSupport(CV_CPU_FMA3);
    static const bool avx512 = avx2 && cv::checkHardwareSupport(CV_CPU_AVX_512F) &&
                               cv::checkHardwareSupport(CV_CPU_AVX_512BW) && cv::checkHardwareSupport(CV_CPU_AVX_512VL) &&
                               cv::checkHardwareSupport(CV_CPU_AVX_512DQ);
    // Any value other than Avx512 asks about the AVX2 set.
    return instructions == VectorInstructions::Avx512 ? avx512 : avx2;
}

bool cylinderRowsMatchOpenCv()
{
    return hasVectorInstructions(VectorInstructions::Avx2);
}

CylinderRow cylinderRowFor(CylinderModel model, const CylinderShift& shift, VectorInstructions instructions)
{
    return instructions == VectorInstructions::Avx512 ? avx512::rowFor(model, shift) : avx2::rowFor(model, shift);
}

CylinderRow cylinderRowFor(CylinderModel model, const CylinderShift& shift)
{
    // Without AVX-512 the AVX2 rows are returned. shiftCylinder calls this only after
    // cylinderRowsMatchOpenCv has confirmed that AVX2 is present.
    const bool wide = hasVectorInstructions(VectorInstructions::Avx512);
    return cylinderRowFor(model, shift, wide ? VectorInstructions::Avx512 : VectorInstructions::Avx2);
}

} // namespace quill
