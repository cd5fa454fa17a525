// The processor's setState: any bytes, set while processing runs or while it
// is stopped, one state after another. A complete state must come back from
// getState byte for byte; a short one is refused and changes nothing; and
// whatever was restored, the audio stays finite, bounded and allocation-free.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "FuzzProcessor.h"
#include "FuzzTargets.h"
#include "ProcessorState.h"

namespace hv::fuzz {

using namespace Steinberg;

// Input: one byte choosing the sample rate, then steps of
//   control byte: bit 0 set while active, bit 1 a short state (its length
//                 follows in one byte), bits 2..5 the blocks of 256 frames
//                 processed after it;
//   the state's bytes.
int processorState(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    static constexpr double kRates[] = {48000.0, 44100.0, 96000.0};
    FuzzProcessor p(kRates[in.byte() % 3]);

    for (int step = 0; step < 8 && !in.empty(); ++step) {
        const std::uint8_t control = in.byte();
        const bool whileActive = (control & 1) != 0;
        const bool shortState = (control & 2) != 0;
        const int blocks = (control >> 2) & 15;
        const std::size_t length = shortState ? in.byte() % kStateBytes : kStateBytes;
        const std::vector<std::uint8_t> state = in.bytes(length);

        p.setActive(whileActive);
        const std::vector<std::uint8_t> before = p.getState();
        const tresult result = p.setState(state);
        const std::vector<std::uint8_t> after = p.getState();
        if (state.size() == static_cast<std::size_t>(kStateBytes)) {
            HV_FUZZ_CHECK(result == kResultOk, "a complete state was refused");
            HV_FUZZ_CHECK(after == state, "getState after setState gives other bytes");
        } else {
            HV_FUZZ_CHECK(result != kResultOk, "a state of " << state.size() << " bytes was accepted");
            HV_FUZZ_CHECK(after == before, "a refused state changed the stored state");
        }
        p.setActive(true);
        p.runBlocks(blocks);
        // Processing keeps the restored bytes as they are.
        HV_FUZZ_CHECK(p.getState() == after, "processing changed the restored state");
    }
    p.runBlocks(8);
    return 0;
}

} // namespace hv::fuzz
