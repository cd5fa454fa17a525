#pragma once
// The processor's inbox of the editor's edits that come by message.
#include "EditMessageInbox.h"
#include "EditorOnlyParameters.h"

namespace hv {

using EditorEditInbox = Steinberg::Vst::EditMessageInbox<EditorOnlyParameters>;

} // namespace hv
