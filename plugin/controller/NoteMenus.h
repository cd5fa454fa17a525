#pragma once
// The pop-up menus beside the note parameters: list parameters whose entry i
// names index i of the note table, so a menu's normalized value for entry i
// equals its note parameter's normalized value for index i.
#include "public.sdk/source/vst/vstparameters.h"

namespace MyCompanyName {

// Each returns a new list parameter (reference count 1, owned by the caller,
// usually handed to a parameter container) with the given flags, ID and title
// (8-bit text, widened byte by byte, at most 127 characters), unit 0, no
// units, starting at and defaulting to entry 0.
Steinberg::Vst::StringListParameter* createLfoMenuParameter(Steinberg::int32 flags, Steinberg::Vst::ParamID tag,
                                                            const char* title); // 28 LFO note names
Steinberg::Vst::StringListParameter* createDelayMenuParameter(Steinberg::int32 flags, Steinberg::Vst::ParamID tag,
                                                              const char* title); // 26 delay note names
Steinberg::Vst::StringListParameter* createScrollMenuParameter(Steinberg::int32 flags, Steinberg::Vst::ParamID tag,
                                                               const char* title); // 13 scroll note names

} // namespace MyCompanyName
