/*
 * Builds the three note menus through one helper, which widens the title, makes an empty
 * SafeStringListParameter and appends one widened name per note-table entry, so entry i carries
 * the name at index i.
 */
#include "NoteMenus.h"

#include "NoteTables.h"
#include "SafeParameters.h"

namespace MyCompanyName {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

StringListParameter* createMenu(int32 flags, ParamID tag, const char* title, const char* const* names, int32 count)
{
    String128 wide;
    widenText(title, wide, 128);
    auto* menu = new SafeStringListParameter(wide, tag, flags);
    for (int32 i = 0; i < count; ++i) {
        // Names longer than 127 bytes are cut by widenText, and a name whose append fails is
        // dropped without an error, because appendString then returns without adding it.
        widenText(names[i], wide, 128);
        menu->appendString(wide);
    }
    return menu;
}

} // namespace

StringListParameter* createLfoMenuParameter(int32 flags, ParamID tag, const char* title)
{
    return createMenu(flags, tag, title, hv::LfoNoteNames, hv::kLfoNoteCount);
}

StringListParameter* createDelayMenuParameter(int32 flags, ParamID tag, const char* title)
{
    return createMenu(flags, tag, title, hv::DelayNoteNames, hv::kDelayNoteCount);
}

StringListParameter* createScrollMenuParameter(int32 flags, ParamID tag, const char* title)
{
    return createMenu(flags, tag, title, hv::ScrollNoteNames, hv::kScrollNoteCount);
}

} // namespace MyCompanyName
