#pragma once
// The "Waveform" list parameter. Its two "-" entries name no waveform; the
// processor plays the waveform listed before a separator (WaveformList.h).
// So does this parameter: a value a host sets on a separator becomes the
// value of that waveform's entry, and the editor's menu and display show it.
// The texts stay the list's, "-" included: editors build their menus from them.
#include "SafeParameters.h"

namespace MyCompanyName {

class WaveformParameter : public SafeStringListParameter
{
public:
    WaveformParameter(const Steinberg::Vst::TChar* title, Steinberg::Vst::ParamID tag, Steinberg::int32 flags);

    bool setNormalized(Steinberg::Vst::ParamValue value) override;

    // The entry of the waveform a normalized value plays, by the processor's
    // rule: its own, or for a separator the one before it.
    Steinberg::int32 playedEntry(Steinberg::Vst::ParamValue valueNormalized) const;

    OBJ_METHODS(WaveformParameter, SafeStringListParameter)
};

} // namespace MyCompanyName
