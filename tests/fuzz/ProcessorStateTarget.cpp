// The processor's setState: any bytes, set while processing runs or while it
// is stopped, one state after another, through a stream that hands them out
// whole or a few at a time. A complete state comes back from getState inside
// 0..1, byte for byte where it was a plain value in 0..1 (but a separator of
// the waveform list) and unchanged when restored again; a short one is refused
// and changes nothing; and whatever was restored, the audio stays finite,
// bounded and allocation-free.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "FuzzProcessor.h"
#include "FuzzTargets.h"
#include "ParameterTag.h"
#include "ProcessorState.h"

#include <cmath>
#include <cstring>

namespace hv::fuzz {

using namespace Steinberg;

namespace {

float slotValue(const std::vector<std::uint8_t>& bytes, int slot)
{
    float v;
    std::memcpy(&v, bytes.data() + 4 * slot, 4);
    return v;
}

bool waveformSeparator(float v)
{
    const float entry = std::floor(23.0f * v);
    return entry == 7.0f || entry == 15.0f;
}

void checkKept(const std::vector<std::uint8_t>& state, const std::vector<std::uint8_t>& kept)
{
    for (int slot = 0; slot < kStateSlots; ++slot) {
        const float v = slotValue(state, slot);
        const float k = slotValue(kept, slot);
        HV_FUZZ_CHECK(k >= 0.0f && k <= 1.0f, "slot " << slot << " keeps " << k << " for " << v);
        const bool waveform = slot == hv::Waveform || slot == hv::Waveform + kBankBOffset;
        if (v >= 0.0f && v <= 1.0f && !(waveform && waveformSeparator(v)))
            HV_FUZZ_CHECK(std::memcmp(state.data() + 4 * slot, kept.data() + 4 * slot, 4) == 0,
                          "slot " << slot << " keeps " << k << " for " << v);
        if (waveform)
            HV_FUZZ_CHECK(!waveformSeparator(k), "slot " << slot << " keeps a separator, " << k);
    }
}

} // namespace

// Input: one byte choosing the sample rate, then steps of
//   control byte: bit 0 set while active, bit 1 a short state (its length
//                 follows in one byte), bits 2..5 the blocks of 256 frames
//                 processed after it, bit 6 read in pieces (one byte follows:
//                 two piece sizes of 1..16 bytes);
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
        std::vector<int> pieces;
        if ((control & 64) != 0) {
            const std::uint8_t b = in.byte();
            pieces = {1 + (b & 15), 1 + (b >> 4)};
        }
        const std::vector<std::uint8_t> state = in.bytes(length);

        p.setActive(whileActive);
        const std::vector<std::uint8_t> before = p.getState();
        const tresult result = p.setState(state, pieces);
        const std::vector<std::uint8_t> after = p.getState();
        if (state.size() == static_cast<std::size_t>(kStateBytes)) {
            HV_FUZZ_CHECK(result == kResultOk, "a complete state was refused");
            checkKept(state, after);
            HV_FUZZ_CHECK(p.setState(after) == kResultOk && p.getState() == after,
                          "a kept state restored again changes");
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
