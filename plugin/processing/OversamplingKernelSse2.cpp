// The oversampling kernels on 128-bit registers: one lane per row of a pair.
#include "OversamplingLanesSse2.h"

namespace hv {

void addSse2OversamplingKernels(OversamplingKernels& kernels, int32_t count, int32_t sections)
{
    oversampling::addKernels<oversampling::Sse2Lanes>(kernels, count, sections);
}

} // namespace hv
