/*
 * Audio processor base over Component. The add helpers put buses into the base's bus lists, and
 * the get helpers look them up by index with a type check. The IAudioProcessor answers are
 * defaults a subclass may override: 32-bit samples only, no latency, no tail, and process and
 * setProcessing not implemented. setupProcessing copies the host's setup into processSetup, which
 * the constructor seeds. notify goes through receiveTextMessage.
 */
#include "audioeffect.h"

#include "TextMessage.h"

namespace Steinberg {
namespace Vst {

namespace {

template <typename BusT>
BusT* addBus (BusList& list, BusT* bus)
{
    // The list takes the only reference; wrap first so a failing push_back cannot leak.
    IPtr<Bus> owner (bus, false);
    list.push_back (owner);
    // The raw pointer stays valid only while the list still holds the bus.
    return bus;
}

template <typename BusT>
BusT* busAt (BusList& list, int32 index)
{
    // An index below zero or past the end gives nullptr, and so does a bus of another type.
    if (index < 0 || static_cast<size_t> (index) >= list.size ())
        return nullptr;
    // A subclass may have put its own Bus type into the list: check rather than assume.
    return FCast<BusT> (list[static_cast<size_t> (index)].get ());
}

} // namespace

AudioEffect::AudioEffect ()
{
    // These hold until the host calls setupProcessing: realtime mode, 32-bit samples, blocks of
    // 1024, 44.1 kHz.
    processSetup.processMode = kRealtime;
    processSetup.symbolicSampleSize = kSample32;
    processSetup.maxSamplesPerBlock = 1024;
    processSetup.sampleRate = 44100.0;
}

AudioBus* AudioEffect::addAudioInput (const TChar* name, SpeakerArrangement arr, BusType busType, int32 flags)
{
    return addBus (audioInputs, new AudioBus (name, busType, flags, arr));
}

AudioBus* AudioEffect::addAudioOutput (const TChar* name, SpeakerArrangement arr, BusType busType, int32 flags)
{
    return addBus (audioOutputs, new AudioBus (name, busType, flags, arr));
}

EventBus* AudioEffect::addEventInput (const TChar* name, int32 channels, BusType busType, int32 flags)
{
    return addBus (eventInputs, new EventBus (name, busType, flags, channels));
}

EventBus* AudioEffect::addEventOutput (const TChar* name, int32 channels, BusType busType, int32 flags)
{
    return addBus (eventOutputs, new EventBus (name, busType, flags, channels));
}

AudioBus* AudioEffect::getAudioInput (int32 index) { return busAt<AudioBus> (audioInputs, index); }
AudioBus* AudioEffect::getAudioOutput (int32 index) { return busAt<AudioBus> (audioOutputs, index); }
EventBus* AudioEffect::getEventInput (int32 index) { return busAt<EventBus> (eventInputs, index); }
EventBus* AudioEffect::getEventOutput (int32 index) { return busAt<EventBus> (eventOutputs, index); }

tresult PLUGIN_API AudioEffect::setBusArrangements (SpeakerArrangement* inputs, int32 numIns,
                                                    SpeakerArrangement* outputs, int32 numOuts)
{
    if (numIns < 0 || numOuts < 0)
        return kInvalidArgument;
    // Asking for more arrangements than there are buses is refused before the pointers are looked
    // at; numIns 3 with two input buses gives kResultFalse.
    if (static_cast<size_t> (numIns) > audioInputs.size () || static_cast<size_t> (numOuts) > audioOutputs.size ())
        return kResultFalse;
    if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
        return kInvalidArgument;

    // Buses beyond the given counts keep their arrangement.
    for (int32 i = 0; i < numIns; ++i)
        if (auto* bus = getAudioInput (i))
            bus->setArrangement (inputs[i]);
    for (int32 i = 0; i < numOuts; ++i)
        if (auto* bus = getAudioOutput (i))
            bus->setArrangement (outputs[i]);
    return kResultTrue;
}

tresult PLUGIN_API AudioEffect::getBusArrangement (BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    AudioBus* bus = nullptr;
    // Any other direction leaves bus null and gets the same kInvalidArgument as a bad index.
    if (dir == kInput)
        bus = getAudioInput (index);
    else if (dir == kOutput)
        bus = getAudioOutput (index);
    if (!bus)
        return kInvalidArgument;
    arr = bus->getArrangement ();
    return kResultOk;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize (int32 symbolicSampleSize)
{
    // A 64-bit request gets kResultFalse.
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API AudioEffect::getLatencySamples () { return 0; }

tresult PLUGIN_API AudioEffect::setupProcessing (ProcessSetup& setup)
{
    // These three fields are taken even when the sample size is refused below, so a refused setup
    // still changes them.
    processSetup.maxSamplesPerBlock = setup.maxSamplesPerBlock;
    processSetup.processMode = setup.processMode;
    processSetup.sampleRate = setup.sampleRate;
    // Keep the previous sample size when the new one is refused, so processSetup never
    // names a precision this processor cannot run.
    if (canProcessSampleSize (setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    processSetup.symbolicSampleSize = setup.symbolicSampleSize;
    return kResultOk;
}

tresult PLUGIN_API AudioEffect::setProcessing (TBool /*state*/) { return kNotImplemented; }

tresult PLUGIN_API AudioEffect::process (ProcessData& /*data*/) { return kNotImplemented; }

uint32 PLUGIN_API AudioEffect::getTailSamples () { return kNoTail; }

// Zero unless a subclass set flags through processContextRequirements.
uint32 PLUGIN_API AudioEffect::getProcessContextRequirements () { return processContextRequirements.flags; }

// Every message, of any ID, goes through receiveTextMessage.
tresult PLUGIN_API AudioEffect::notify (IMessage* message) { return receiveTextMessage (*this, message); }

} // namespace Vst
} // namespace Steinberg
