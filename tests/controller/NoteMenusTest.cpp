/*
 * Checks the four note menu parameters the menu factories build: their info fields, their entry
 * names, how a normalized value picks an entry, and that typed text selects an entry only when it
 * names one exactly. Each row of kMenus pairs a factory with its tag, name table, entry count,
 * note formatter and first entry. Titles and step counts are checked against the expected
 * parameter table. noteRowOf links each menu to the note parameter it sets, so entry i of the menu
 * and index i of that parameter can be compared as one normalized value. textOf and widened
 * convert between TChar buffers and narrow strings for the comparisons.
 */
#include <gtest/gtest.h>

#include "NoteMenus.h"
#include "NoteTables.h"
#include "ParameterTag.h"
#include "ExpectedParameters.h"
#include "SafeParameters.h"
#include "SharedRangeTable.h"
#include "genParameter.h"

#include "pluginterfaces/base/smartpointer.h"

#include <algorithm>
#include <limits>
#include <string>

using namespace MyCompanyName;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

using MenuFactory = StringListParameter* (*)(int32, ParamID, const char*);

struct Menu {
    MenuFactory create;
    ParamID tag;
    const char* const* names;
    int32 count;
    ValueFormatter noteFormatter;
    const char* firstEntry;
};

// The two delay menus share one factory and one name table and differ only in tag. Counts are
// entry counts, so a menu's stepCount is count - 1; the 28 LFO entries give 27 steps.
const Menu kMenus[] = {
    {createLfoMenuParameter, hv::LFOMenu, hv::LfoNoteNames, 28, formatLfoNote, "1/1"},
    {createDelayMenuParameter, hv::OnsetDelayMenu, hv::DelayNoteNames, 26, formatDelayNote, "off"},
    {createScrollMenuParameter, hv::ScrollMenu, hv::ScrollNoteNames, 13, formatScrollNote, "1/4"},
    {createDelayMenuParameter, hv::LookaheadMenu, hv::DelayNoteNames, 26, formatDelayNote, "off"},
};

const char* titleOf(const Menu& m) { return hv::testing::expectedParameter(m.tag)->title; }

// The note parameter whose index the menu sets.
int32 noteRowOf(const Menu& m)
{
    for (const hv::testing::ExpectedMenu& pair : hv::testing::kExpectedMenus)
        if (pair.menu == m.tag)
            return static_cast<int32>(pair.note);
    // -1 when no pair in kExpectedMenus names this menu's tag.
    return -1;
}

IPtr<StringListParameter> build(const Menu& m, int32 flags = 0)
{
    // Passing false makes the IPtr take over the factory's reference without adding one, so the
    // parameter is released when the pointer goes.
    return IPtr<StringListParameter>(m.create(flags, m.tag, titleOf(m)), false);
}

std::string textOf(const Parameter& p, double normalized)
{
    // 128 units for a String128, plus 32 guard units filled with a marker; a guard unit that no
    // longer holds the marker shows a write past the 128th unit.
    TChar units[160];
    std::fill(std::begin(units), std::end(units), TChar(0xBEEF));
    EXPECT_NO_THROW(p.toString(normalized, units)) << normalized;
    EXPECT_TRUE(std::all_of(units + 128, std::end(units), [](TChar c) { return c == 0xBEEF; })) << normalized;
    std::string text;
    // Each unit is narrowed to char, which leaves ASCII text as it is; reading stops at the
    // terminator or at 128 units, never in the guard.
    for (const TChar* c = units; c < units + 128 && *c; ++c)
        text += static_cast<char>(*c);
    return text;
}

std::u16string widened(const char* text)
{
    std::u16string wide;
    for (; *text; ++text)
        wide += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return wide;
}

TEST(NoteMenus, BuildTheFourMenusWithTheirEntries)
{
    for (const Menu& m : kMenus) {
        SCOPED_TRACE(titleOf(m));
        auto menu = build(m);
        const ParameterInfo& info = menu->getInfo();
        EXPECT_EQ(info.id, m.tag);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.title)), widened(titleOf(m)));
        EXPECT_EQ(info.shortTitle[0], 0);
        EXPECT_EQ(info.units[0], 0);
        EXPECT_EQ(info.flags, 0);
        EXPECT_EQ(info.unitId, kRootUnitId);
        EXPECT_EQ(info.stepCount, m.count - 1);
        EXPECT_EQ(info.stepCount, hv::testing::expectedParameter(m.tag)->stepCount);
        EXPECT_EQ(info.defaultNormalizedValue, 0.0);
        EXPECT_EQ(menu->getNormalized(), 0.0);
        EXPECT_EQ(textOf(*menu, 0.0), m.firstEntry);
        EXPECT_TRUE(menu->isTypeOf(SafeStringListParameter::getFClassID()));

        const int32 steps = m.count - 1;
        for (int32 i = 0; i < m.count; ++i) {
            // Entry i sits at i / steps; LFO entry 14, for example, is 14/27.
            const double v = static_cast<double>(i) / steps;
            EXPECT_EQ(textOf(*menu, v), m.names[i]) << "entry " << i;
            // Entry i of the menu and index i of its note parameter are the same value.
            EXPECT_FLOAT_EQ(static_cast<float>(v), sharedRangeTable.toNormalized(noteRowOf(m), static_cast<float>(i)));
            char note[kValueTextSize] = {};
            m.noteFormatter(note, noteRowOf(m), static_cast<float>(v));
            EXPECT_STREQ(note, m.names[i]) << "entry " << i;
            ParamValue typed = -1.0;
            ASSERT_TRUE(menu->fromString(reinterpret_cast<const TChar*>(widened(m.names[i]).c_str()), typed)) << m.names[i];
            // The delay tables name "off" once, so every name selects its own entry.
            EXPECT_EQ(typed, v) << m.names[i];
        }
    }
}

TEST(NoteMenus, FlagsAndTitlesAreTheCallers)
{
    // The caller's flags are passed through unchanged.
    auto automatable = build(kMenus[0], ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
    EXPECT_EQ(automatable->getInfo().flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);

    const std::string longTitle(300, 'm');
    IPtr<StringListParameter> longOne(createScrollMenuParameter(0, hv::ScrollMenu, longTitle.c_str()), false);
    // A 300-character title is cut to 127 units, which leaves room for the terminator in the
    // 128-unit title.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(longOne->getInfo().title)), std::u16string(127, u'm'));
    IPtr<StringListParameter> untitled(createDelayMenuParameter(0, hv::OnsetDelayMenu, nullptr), false);
    EXPECT_EQ(untitled->getInfo().title[0], 0);
    // A null title gives an empty one, and the 26 delay entries still give 25 steps.
    EXPECT_EQ(untitled->getInfo().stepCount, 25);
}

TEST(NoteMenus, ValuesFollowTheListRule)
{
    auto lfo = build(kMenus[0]);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Traced through the rule below: 0.0357 * 28 = 0.9996 truncates to entry 0 and 0.0358 * 28 =
    // 1.0024 to entry 1; 0.999 gives 27.97, so 27. NaN and negative values give entry 0, and
    // values above 1 are capped at 27.
    const struct {
        double value;
        const char* text;
        double plain;
    } cases[] = {
        // entry min(27, trunc(v * 28))
        {0.5, "3/16", 14},     {0.999, "1/48", 27},  {17.5 / 28.0, "1/8", 17}, {0.0357, "1/1", 0},
        {0.0358, "4/5", 1},    {nan, "1/1", 0},      {-1.0, "1/1", 0},         {-inf, "1/1", 0},
        {2.0, "1/48", 27},     {1e30, "1/48", 27},   {inf, "1/48", 27},        {-nan, "1/1", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textOf(*lfo, c.value), c.text) << c.value;
        EXPECT_EQ(lfo->toPlain(c.value), c.plain) << c.value;
    }
    // The reverse mapping divides by the 27 steps, not the 28 entries, so plain 17 becomes 17/27.
    EXPECT_EQ(lfo->toNormalized(17.0), 17.0 / 27.0);
    EXPECT_TRUE(lfo->setNormalized(0.5));
    EXPECT_TRUE(lfo->setNormalized(nan));
    // NaN is stored as 0, and setNormalized still reports a change because 0.5 was stored before.
    EXPECT_EQ(lfo->getNormalized(), 0.0);
}

TEST(NoteMenus, TypedTextMustBeAnEntryName)
{
    auto lfo = build(kMenus[0]);
    const struct {
        const char16_t* text;
        bool accepted;
        double value;
    } cases[] = {
        {u"1/8", true, 17.0 / 27.0}, {u"1/1", true, 0.0},  {u"1/48", true, 1.0}, {u"17", false, 0},
        {u" 1/8", false, 0},         {u"1/8 ", false, 0},  {u"1/9", false, 0},   {u"", false, 0},
        {u"off", false, 0},
    };
    for (const auto& c : cases) {
        ParamValue value = 0.123;
        EXPECT_EQ(lfo->fromString(reinterpret_cast<const TChar*>(c.text), value), c.accepted);
        // A rejected text leaves the output untouched, so it must still hold 0.123.
        EXPECT_EQ(value, c.accepted ? c.value : 0.123);
    }
    ParamValue value = 0.123;
    EXPECT_FALSE(lfo->fromString(nullptr, value));

    // On the delay menus "off" is an entry.
    auto delay = build(kMenus[1]);
    ASSERT_TRUE(delay->fromString(STR16("off"), value));
    EXPECT_EQ(value, 0.0);
}

} // namespace
