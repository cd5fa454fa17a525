#pragma once
// The "Waveform" list parameter. Its two "-" entries name no waveform; the
// processor plays the waveform listed before a separator, and so does
// everything here: a separator value a host sets becomes the value of that
// entry (the editor's menu and display show it), its text is that entry's
// name, and a typed "-" is refused.
#include "SafeParameters.h"

namespace MyCompanyName {

class WaveformParameter : public SafeStringListParameter
{
public:
    WaveformParameter(const Steinberg::Vst::TChar* title, Steinberg::Vst::ParamID tag, Steinberg::int32 flags);

    bool setNormalized(Steinberg::Vst::ParamValue value) override;
    void toString(Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) const override;
    bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) const override;

    // The entry a normalized value plays: its own, or for a separator the one before it.
    Steinberg::int32 playedEntry(Steinberg::Vst::ParamValue valueNormalized) const;

    OBJ_METHODS(WaveformParameter, SafeStringListParameter)
};

} // namespace MyCompanyName
