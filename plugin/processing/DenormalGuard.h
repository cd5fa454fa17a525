#pragma once
// Flushes denormal numbers to zero for as long as it lives. Glides toward 0
// and decaying filter states otherwise sink into denormals, which cost the
// processor many times the normal time per operation.
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define HV_HAS_MXCSR 1
#endif

namespace hv {

class DenormalGuard {
public:
    DenormalGuard()
    {
#ifdef HV_HAS_MXCSR
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
#endif
    }
    ~DenormalGuard()
    {
#ifdef HV_HAS_MXCSR
        _mm_setcsr(saved_);
#endif
    }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
#ifdef HV_HAS_MXCSR
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved_ = 0;
#endif
};

} // namespace hv
