/*
 * Defines the two modifier globals: Shift for zoom, Control for default.
 */
#include "Events.h"

namespace VSTGUI {

ModifierKey kZoomModifier = ModifierKey::Shift;
ModifierKey kDefaultValueModifier = ModifierKey::Control;

} // namespace VSTGUI
