/*
 * Turns parameter-table rows into controller parameter objects. createParameter dispatches on a
 * row's text kind through createOfKind: a hidden row yields no object, a plain row a
 * SafeParameter, a list or note menu a string-list parameter, and any other kind a genParameter
 * with the formatter that formatterOf picks. createParameter then adds the short title and the
 * units. Two compile-time checks keep the table's note menus and list step counts in line with the
 * name tables, and scope columns become read-only meters whose IDs count up from their series'
 * first ID.
 */
#include "PublishedParameters.h"

#include "NoteMenus.h"
#include "NoteTables.h"
#include "SafeParameters.h"
#include "SharedRangeTable.h"
#include "WaveformNames.h"
#include "WaveformParameter.h"

#include <cstdio>
#include <iterator>

namespace MyCompanyName {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The list's entry index is the position here: 0 "at least", 1 "at most", 2 "exactly".
constexpr const char* kCycleModeNames[] = {"at least", "at most", "exactly"};

constexpr bool isNoteText(hv::ValueText text)
{
    return text == hv::ValueText::LfoNote || text == hv::ValueText::DelayNote || text == hv::ValueText::ScrollNote;
}
// Rejects at compile time any note menu whose note parameter has no note table; createNoteMenu
// would answer such a row with nullptr.
static_assert([] {
    for (const hv::ParameterRow& row : hv::kParameterTable)
        if (row.text == hv::ValueText::NoteMenu && !isNoteText(hv::parameterRow(row.noteParameter).text))
            return false;
    return true;
}(), "a note menu lists the names of its note parameter's table");

// The entries a list parameter gets, 0 for the other kinds.
constexpr int32 entryCountOf(const hv::ParameterRow& row)
{
    switch (row.text) {
    case hv::ValueText::WaveformList: return kWaveformEntryCount;
    case hv::ValueText::CycleModeList: return static_cast<int32>(std::size(kCycleModeNames));
    case hv::ValueText::NoteMenu:
        switch (hv::parameterRow(row.noteParameter).text) {
        case hv::ValueText::LfoNote: return hv::kLfoNoteCount;
        case hv::ValueText::DelayNote: return hv::kDelayNoteCount;
        // Any other note kind counts as scroll here; the check above already limits note menus to
        // the three note kinds.
        default: return hv::kScrollNoteCount;
        }
    default: return 0;
    }
}
// A list gains one step per appended entry after the first, so a row's stepCount must match its
// names; the three cycle modes, for example, need stepCount 2.
static_assert([] {
    for (const hv::ParameterRow& row : hv::kParameterTable)
        if (entryCountOf(row) != 0 && entryCountOf(row) != row.stepCount + 1)
            return false;
    return true;
}(), "a list's step count is one less than its entries");

Parameter* createSwitchOrDisplay(const hv::ParameterRow& row)
{
    String128 title {};
    widenText(row.title, title, 128);
    // A stored setting's switch spans 0..1 linearly: its plain default is its normalized one.
    const ParamValue start = hv::isStored(row) ? sharedRangeTable.defaults[row.id] : 0.0;
    // No units are passed, and the step count and flags come straight from the row.
    return new SafeParameter(title, row.id, nullptr, start, row.stepCount, row.flags);
}

Parameter* createList(const hv::ParameterRow& row, const char* const* names, int32 count)
{
    String128 text {};
    widenText(row.title, text, 128);
    // Waveform lists get their own class, and every other list is a plain SafeStringListParameter;
    // both are filled in the same way below.
    StringListParameter* list = row.text == hv::ValueText::WaveformList
                                    ? new WaveformParameter(text, row.id, row.flags)
                                    : new SafeStringListParameter(text, row.id, row.flags);
    for (int32 i = 0; i < count; ++i) {
        widenText(names[i], text, 128);
        list->appendString(text);
    }
    return list;
}

Parameter* createNoteMenu(const hv::ParameterRow& row)
{
    switch (hv::parameterRow(row.noteParameter).text) {
    case hv::ValueText::LfoNote: return createLfoMenuParameter(row.flags, row.id, row.title);
    case hv::ValueText::DelayNote: return createDelayMenuParameter(row.flags, row.id, row.title);
    case hv::ValueText::ScrollNote: return createScrollMenuParameter(row.flags, row.id, row.title);
    default: return nullptr;
    }
}

Parameter* createOfKind(const hv::ParameterRow& row)
{
    using hv::ValueText;
    switch (row.text) {
    case ValueText::Hidden: return nullptr;
    case ValueText::Plain: return createSwitchOrDisplay(row);
    case ValueText::WaveformList: return createList(row, WaveformNames, kWaveformEntryCount);
    case ValueText::CycleModeList:
        return createList(row, kCycleModeNames, static_cast<int32>(std::size(kCycleModeNames)));
    case ValueText::NoteMenu: return createNoteMenu(row);
    // Every remaining kind becomes a genParameter, and a kind that formatterOf does not know
    // passes nullptr as its formatter.
    default: return new genParameter(row.flags, row.id, row.title, formatterOf(row.text));
    }
}

} // namespace

ValueFormatter formatterOf(hv::ValueText text)
{
    using hv::ValueText;
    switch (text) {
    case ValueText::Count: return formatCount;
    case ValueText::Decibels: return formatDecibels;
    case ValueText::Hertz: return formatHertz;
    case ValueText::Seconds: return formatSeconds;
    case ValueText::Milliseconds: return formatMilliseconds;
    case ValueText::LoCut: return formatLoCut;
    case ValueText::HiCut: return formatHiCut;
    case ValueText::LfoNote: return formatLfoNote;
    case ValueText::DelayNote: return formatDelayNote;
    case ValueText::ScrollNote: return formatScrollNote;
    default: return nullptr;
    }
}

Parameter* createParameter(const hv::ParameterRow& row)
{
    // The short title and units are written into the info after construction, so they apply to
    // every class createOfKind can return, while a hidden row comes back as nullptr untouched.
    Parameter* parameter = createOfKind(row);
    if (parameter != nullptr) {
        ParameterInfo& info = parameter->getInfo();
        widenText(row.shortTitle, info.shortTitle, 128);
        widenText(row.units, info.units, 128);
    }
    return parameter;
}

Parameter* createScopeColumnParameter(const hv::ScopeColumnSeries& series, int32 column)
{
    char title[32];
    // titleFormat receives the column as an int, and snprintf keeps the title within 31 characters
    // plus its terminator.
    std::snprintf(title, sizeof(title), series.titleFormat, static_cast<int>(column));
    String128 wide {};
    widenText(title, wide, 128);
    // The ID is series.first + column, so a first ID of 500 and column 3 give 503; the meter
    // starts at 0 with no steps.
    return new SafeParameter(wide, series.first + static_cast<ParamID>(column), nullptr, 0.0, 0,
                             hv::kFlagReadOnly);
}

} // namespace MyCompanyName
