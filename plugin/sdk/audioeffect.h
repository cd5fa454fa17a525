// Base class for an audio processor component: the audio side of a VST 3 plug-in.
// Debian's SDK subset stops at Component; this adds audio/event bus helpers and a
// default IAudioProcessor / IProcessContextRequirements implementation on top of it.
#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vstcomponent.h"

namespace Steinberg {
namespace Vst {

// The process context fields a processor asks the host for, built fluently:
//   processContextRequirements.needTempo ().needTransportState ();
struct ProcessContextRequirements
{
    uint32 flags = 0;

    ProcessContextRequirements& needSystemTime () { return need (IProcessContextRequirements::kNeedSystemTime); }
    ProcessContextRequirements& needContinousTimeSamples () { return need (IProcessContextRequirements::kNeedContinousTimeSamples); }
    ProcessContextRequirements& needProjectTimeMusic () { return need (IProcessContextRequirements::kNeedProjectTimeMusic); }
    ProcessContextRequirements& needBarPositionMusic () { return need (IProcessContextRequirements::kNeedBarPositionMusic); }
    ProcessContextRequirements& needCycleMusic () { return need (IProcessContextRequirements::kNeedCycleMusic); }
    ProcessContextRequirements& needSamplesToNextClock () { return need (IProcessContextRequirements::kNeedSamplesToNextClock); }
    ProcessContextRequirements& needTempo () { return need (IProcessContextRequirements::kNeedTempo); }
    ProcessContextRequirements& needTimeSignature () { return need (IProcessContextRequirements::kNeedTimeSignature); }
    ProcessContextRequirements& needChord () { return need (IProcessContextRequirements::kNeedChord); }
    ProcessContextRequirements& needFrameRate () { return need (IProcessContextRequirements::kNeedFrameRate); }
    ProcessContextRequirements& needTransportState () { return need (IProcessContextRequirements::kNeedTransportState); }

private:
    ProcessContextRequirements& need (uint32 flag)
    {
        flags |= flag;
        return *this;
    }
};

class AudioEffect : public Component, public IAudioProcessor, public IProcessContextRequirements
{
public:
    AudioEffect ();

    // Bus set-up, normally from initialize (). The bus lists own the buses; the returned
    // pointers stay valid until the buses are removed.
    AudioBus* addAudioInput (const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    AudioBus* addAudioOutput (const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                              int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventInput (const TChar* name, int32 channels = 16, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventOutput (const TChar* name, int32 channels = 16, BusType busType = kMain,
                              int32 flags = BusInfo::kDefaultActive);

    // nullptr when the index is out of range.
    AudioBus* getAudioInput (int32 index);
    AudioBus* getAudioOutput (int32 index);
    EventBus* getEventInput (int32 index);
    EventBus* getEventOutput (int32 index);

    //---IAudioProcessor---
    tresult PLUGIN_API setBusArrangements (SpeakerArrangement* inputs, int32 numIns,
                                           SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE;
    tresult PLUGIN_API getBusArrangement (BusDirection dir, int32 index, SpeakerArrangement& arr) SMTG_OVERRIDE;
    tresult PLUGIN_API canProcessSampleSize (int32 symbolicSampleSize) SMTG_OVERRIDE;
    uint32 PLUGIN_API getLatencySamples () SMTG_OVERRIDE;
    tresult PLUGIN_API setupProcessing (ProcessSetup& setup) SMTG_OVERRIDE;
    tresult PLUGIN_API setProcessing (TBool state) SMTG_OVERRIDE;
    tresult PLUGIN_API process (ProcessData& data) SMTG_OVERRIDE;
    uint32 PLUGIN_API getTailSamples () SMTG_OVERRIDE;

    //---IProcessContextRequirements---
    uint32 PLUGIN_API getProcessContextRequirements () SMTG_OVERRIDE;

    //---IConnectionPoint---
    // The base's answers, for any message a host delivers, without its throwing text conversion.
    tresult PLUGIN_API notify (IMessage* message) SMTG_OVERRIDE;

    OBJ_METHODS (AudioEffect, Component)
    DEFINE_INTERFACES
        DEF_INTERFACE (IAudioProcessor)
        DEF_INTERFACE (IProcessContextRequirements)
    END_DEFINE_INTERFACES (Component)
    REFCOUNT_METHODS (Component)

protected:
    ProcessSetup processSetup;
    ProcessContextRequirements processContextRequirements;
};

} // namespace Vst
} // namespace Steinberg
