#pragma once
// The two VST 3 class IDs, shared by the factory, the processor and the controller.
#include "pluginterfaces/base/funknown.h"

namespace hv {

inline const Steinberg::FUID ProcessorClassId(0x3C7E91A4, 0x58D2B06F, 0xE41F7A93, 0x0B6C25D8);
inline const Steinberg::FUID ControllerClassId(0x6A1D4E72, 0xC93B08F5, 0x27E6D1AC, 0x94F0583B);

} // namespace hv
