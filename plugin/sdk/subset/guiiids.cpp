// Interface IDs of the plug-in view interfaces. The SDK subset declares them
// but defines them nowhere, while its EditController refers to IPlugView's.
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg {
DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
} // namespace Steinberg
