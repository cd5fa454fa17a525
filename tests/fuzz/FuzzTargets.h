#pragma once
// The fuzz targets, one per input that reaches the plug-in (or our host) from
// outside. Each takes any bytes and returns 0; a broken demand throws
// CheckFailure (see FuzzCheck.h). libFuzzer runs one through
// LibFuzzerEntry.cpp; FuzzSeedReplayTest runs each over its seed corpus.
#include <cstddef>
#include <cstdint>

namespace hv::fuzz {

using Target = int (*)(const std::uint8_t* data, std::size_t size);

int processorState(const std::uint8_t* data, std::size_t size);
int controllerState(const std::uint8_t* data, std::size_t size);
int parameterText(const std::uint8_t* data, std::size_t size);
int processAutomation(const std::uint8_t* data, std::size_t size);
int notifyMessage(const std::uint8_t* data, std::size_t size);
int presetReader(const std::uint8_t* data, std::size_t size);

// Each target by the name of its seed folder (corpus/<name>) and fuzz program (fuzz_<name>).
struct NamedTarget {
    const char* name;
    Target run;
};
inline constexpr NamedTarget kTargets[] = {
    {"processor_state", processorState},       {"controller_state", controllerState},
    {"parameter_text", parameterText},         {"process_automation", processAutomation},
    {"notify_message", notifyMessage},         {"preset_reader", presetReader},
};

// Heap allocations (operator new) between the two calls, counted by the
// program's one copy of tests/support/AllocationCounter.h. Not nested.
void beginAllocationCount();
long endAllocationCount();

} // namespace hv::fuzz
