// The program's one copy of the counting allocation operators.
#include "AllocationCounter.h"
#include "FuzzTargets.h"

#include <optional>

namespace hv::fuzz {

namespace {
std::optional<hv::testing::AllocationCounter> counter;
}

void beginAllocationCount() { counter.emplace(); }

long endAllocationCount()
{
    const long n = counter ? counter->count() : 0;
    counter.reset();
    return n;
}

} // namespace hv::fuzz
