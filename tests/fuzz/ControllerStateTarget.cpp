// The controller's setComponentState (the processor's 232 bytes) and setState
// (its own), in any order with any bytes. A complete component state sets
// every stored parameter to its slot of the selected bank, limited to 0..1; a
// short one is refused and changes nothing. Whatever setState got, what
// getState writes is taken back and written again unchanged.
#include "FuzzCheck.h"
#include "FuzzController.h"
#include "FuzzInput.h"
#include "FuzzTargets.h"
#include "ParameterTag.h"
#include "EffProcessor.h"
#include "ProcessorState.h"

#include <cstring>

namespace hv::fuzz {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

double limited(float v)
{
    if (!(v > 0.0f))
        return 0.0;
    return v > 1.0f ? 1.0 : static_cast<double>(v);
}

std::vector<double> storedValues(FuzzController& c)
{
    std::vector<double> values;
    for (ParamID id = 0; id < static_cast<ParamID>(kStoredParameterCount); ++id)
        values.push_back(c.isPublished(id) ? c.controller().getParamNormalized(id) : 0.0);
    return values;
}

void componentState(FuzzController& c, const std::vector<std::uint8_t>& bytes, const std::vector<int>& pieces)
{
    const std::vector<double> before = storedValues(c);
    const tresult result = c.setComponentState(bytes, pieces);
    if (bytes.size() < static_cast<std::size_t>(kStateBytes)) {
        HV_FUZZ_CHECK(result != kResultOk, "a component state of " << bytes.size() << " bytes was accepted");
        HV_FUZZ_CHECK(storedValues(c) == before, "a refused component state changed parameters");
        return;
    }
    HV_FUZZ_CHECK(result == kResultOk, "a complete component state was refused");
    float slots[kStateSlots];
    std::memcpy(slots, bytes.data(), sizeof slots);
    const float* bank = selectsBankA(slots[0]) ? slots : slots + kBankBOffset;
    for (ParamID id = 0; id < static_cast<ParamID>(kStoredParameterCount); ++id) {
        if (!c.isPublished(id))
            continue;
        const float slot = id < 2 ? slots[id] : bank[id];
        const double shown = c.controller().getParamNormalized(id);
        if (id == hv::Waveform) {
            // A separator shows the waveform that is played.
            const float v = static_cast<float>(limited(slot));
            HV_FUZZ_CHECK(EffProcessor::waveformType(static_cast<float>(shown)) == EffProcessor::waveformType(v),
                          "the waveform shows " << shown << " for the stored " << slot);
            continue;
        }
        HV_FUZZ_CHECK(shown == limited(slot), "parameter " << id << " shows " << shown << " for the stored " << slot);
    }
}

void ownState(FuzzController& c, const std::vector<std::uint8_t>& bytes)
{
    c.setState(bytes);
    const std::vector<std::uint8_t> written = c.getState();
    HV_FUZZ_CHECK(c.setState(written) == kResultOk, "the controller refuses the state it wrote");
    HV_FUZZ_CHECK(c.getState() == written, "the controller's state does not round-trip");
}

} // namespace

// Input: steps of a control byte (bit 0: the controller's own state rather
// than the component's; bit 1: a length byte follows, else a component state
// is 232 bytes and an own state 1 byte; bit 2: a component state is read in
// pieces, one byte follows with two piece sizes of 1..16) and the state's bytes.
int controllerState(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    FuzzController c;
    for (int step = 0; step < 16 && !in.empty(); ++step) {
        const std::uint8_t control = in.byte();
        const bool own = (control & 1) != 0;
        const std::size_t length = (control & 2) != 0 ? in.byte() : own ? 1 : kStateBytes;
        std::vector<int> pieces;
        if (!own && (control & 4) != 0) {
            const std::uint8_t b = in.byte();
            pieces = {1 + (b & 15), 1 + (b >> 4)};
        }
        const std::vector<std::uint8_t> bytes = in.bytes(length);
        if (own)
            ownState(c, bytes);
        else
            componentState(c, bytes, pieces);
        c.checkWhatTheHostSees();
    }
    return 0;
}

} // namespace hv::fuzz
