/*
 * Finds at run time the widest instruction set that both the processor and the build support, then
 * builds the kernel table for it. The scalar kernels go in first, and each wider set overwrites
 * only the entries it has for the shape, so any entry a wider set lacks keeps the narrower kernel.
 */
#include "OversamplingKernels.h"

#include <algorithm>

// The build system says which sets' files it compiles: HV_OVERSAMPLING_X86
// (the 128-bit and 256-bit ones) and HV_OVERSAMPLING_AVX512.

namespace hv {

OversamplingIsa widestOversamplingIsa()
{
#if HV_OVERSAMPLING_X86
    __builtin_cpu_init();
#if HV_OVERSAMPLING_AVX512
    if (__builtin_cpu_supports("avx512f"))
        return OversamplingIsa::Avx512;
#endif
    return __builtin_cpu_supports("avx") ? OversamplingIsa::Avx : OversamplingIsa::Sse2;
#else
    return OversamplingIsa::Scalar;
#endif
}

OversamplingKernels pickOversamplingKernels(OversamplingIsa limit, int32_t count, int32_t sections)
{
    // A limit of Sse2 on a processor with AVX, for example, yields Sse2.
    const OversamplingIsa isa = std::min(limit, widestOversamplingIsa());
    OversamplingKernels kernels;
    addScalarOversamplingKernels(kernels, count, sections);
#if HV_OVERSAMPLING_X86
    if (isa >= OversamplingIsa::Sse2)
        addSse2OversamplingKernels(kernels, count, sections);
    if (isa >= OversamplingIsa::Avx)
        addAvxOversamplingKernels(kernels, count, sections);
#if HV_OVERSAMPLING_AVX512
    if (isa >= OversamplingIsa::Avx512)
        addAvx512OversamplingKernels(kernels, count, sections);
#endif
#else
    (void)isa;
#endif
    return kernels;
}

} // namespace hv
