// libFuzzer's entry, bound to one target by HV_FUZZ_TARGET at compile time.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return hv::fuzz::HV_FUZZ_TARGET(data, size);
}
