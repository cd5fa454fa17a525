/*
 * Tests genParameter, a VST parameter whose plain value is its normalized value and whose texts
 * come from a formatter and parser chosen by its tag's row in the shared range table. The helpers
 * textOf and formatted run toString or a formatter into buffers prefilled with guard values, so
 * any write past the 128-unit or 32-byte limit fails a check. The tests cover the start state, the
 * table's formatter mapping, titles, clamping and texts for every kind of row. They also cover the
 * millisecond precision switches, equality with C printf, damaged inputs, unknown rows and
 * typed-text parsing. A fixture repeats key checks under a host locale whose decimal point is a
 * comma.
 */
#include <gtest/gtest.h>

#include "NoteTables.h"
#include "ParameterTable.h"
#include "PublishedParameters.h"
#include "ExpectedParameters.h"
#include "SharedRangeTable.h"
#include "genParameter.h"

#include "pluginterfaces/base/smartpointer.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

using namespace MyCompanyName;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();
constexpr int32 kAuto = ParameterInfo::kCanAutomate;

// Passing false to IPtr adopts the reference that new creates, so the parameter is released when
// the pointer goes. Flags default to automatable and the title to "T".
IPtr<genParameter> makeParameter(ParamID tag, ValueFormatter formatter, int32 flags = kAuto, const char* title = "T")
{
    return IPtr<genParameter>(new genParameter(flags, tag, title, formatter), false);
}

// The value text through toString, checked to stay inside its String128.
std::string textOf(const Parameter& p, double normalized)
{
    TChar units[160];
    // A String128 holds 128 units. The extra 32 units carry the guard value 0xBEEF, so the check
    // below catches any write past unit 127.
    std::fill(std::begin(units), std::end(units), TChar(0xBEEF));
    p.toString(normalized, units);
    EXPECT_TRUE(std::all_of(units + 128, std::end(units), [](TChar c) { return c == 0xBEEF; })) << normalized;
    std::string text;
    // Each unit is narrowed to a char, which keeps the ASCII texts compared below intact.
    for (const TChar* c = units; c < units + 128 && *c; ++c)
        text += static_cast<char>(*c);
    // At most 31 characters are allowed, the most a formatter's 32-byte buffer can hold before its
    // terminator.
    EXPECT_LE(text.size(), 31u) << normalized;
    return text;
}

// The formatter's text in a 32-byte buffer with guard bytes behind it.
std::string formatted(ValueFormatter formatter, int32 row, float normalized)
{
    char buffer[64];
    // Bytes 32 to 63 are guards. Byte 0 is zeroed so a formatter that writes nothing yields an
    // empty string rather than the guard text.
    std::fill(std::begin(buffer), std::end(buffer), 'Z');
    buffer[0] = 0;
    formatter(buffer, row, normalized);
    EXPECT_TRUE(std::all_of(buffer + 32, std::end(buffer), [](char c) { return c == 'Z'; }))
        << "row " << row << " at " << normalized;
    // A terminator must appear within the first 32 bytes, so strnlen below never reads into the
    // guards.
    EXPECT_NE(std::memchr(buffer, 0, 32), nullptr) << "row " << row << " at " << normalized;
    return std::string(buffer, strnlen(buffer, 32));
}

// This is the reference text: what the C library's printf gives for the value in the current
// locale.
std::string cPrintf(const char* format, double value)
{
    char text[512];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

struct Row {
    ParamID tag;
    ValueFormatter formatter;
    const char* startText;
};

// The fifteen genParameters with their formatters and start texts; titles,
// flags and start values are those of the expected parameter list.
const Row kRows[] = {
    {hv::OutputGain, formatDecibels, "0.0 dB"},    {hv::TriggerLevel, formatDecibels, "0.0 dB"},
    {hv::Threshold, formatDecibels, "-20.0 dB"},   {hv::Depth, formatDecibels, "-15.0 dB"},
    {hv::LFORate, formatHertz, "3.00 Hz"},         {hv::LFONotes, formatLfoNote, "1/8"},
    {hv::OnsetDelayTime, formatMilliseconds, "off"}, {hv::OnsetDelayNotes, formatDelayNote, "off"},
    {hv::NumberOfCycles, formatCount, "1"},        {hv::LookaheadTime, formatMilliseconds, "off"},
    {hv::LookaheadNotes, formatDelayNote, "off"},  {hv::LoCut, formatLoCut, "off"},
    {hv::HiCut, formatHiCut, "off"},               {hv::ScrollTime, formatSeconds, "4.00 s"},
    {hv::ScrollNotes, formatScrollNote, "1/1"},
};

// The find_if result is dereferenced without an end check, so the tag must be one of kRows.
const Row& rowOf(ParamID tag)
{
    return *std::find_if(std::begin(kRows), std::end(kRows), [tag](const Row& r) { return r.tag == tag; });
}

// The returned pointer is dereferenced unchecked, so the row's tag must be in the expected
// parameter list.
const hv::testing::ExpectedParameter& expectedOf(const Row& r) { return *hv::testing::expectedParameter(r.tag); }

TEST(GenParameter, StartsAtItsRowDefaultWithTheStartText)
{
    for (const Row& r : kRows) {
        const hv::testing::ExpectedParameter& want = expectedOf(r);
        SCOPED_TRACE(want.title);
        auto p = makeParameter(r.tag, r.formatter, want.flags, want.title);
        const ParameterInfo& info = p->getInfo();
        EXPECT_EQ(info.id, r.tag);
        std::u16string title;
        for (const char* c = want.title; *c; ++c)
            title += static_cast<char16_t>(*c);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.title)), title);
        EXPECT_EQ(info.shortTitle[0], 0);
        EXPECT_EQ(info.units[0], 0);
        EXPECT_EQ(info.stepCount, 0);
        EXPECT_EQ(info.unitId, kRootUnitId);
        EXPECT_EQ(info.flags, want.flags);
        // The start value is checked against the expected list. The default normalized value must
        // equal it exactly.
        EXPECT_NEAR(p->getNormalized(), want.start, 1e-6);
        EXPECT_EQ(info.defaultNormalizedValue, p->getNormalized());
        EXPECT_EQ(textOf(*p, p->getNormalized()), r.startText);
        // The table index is the tag itself, so the formatters receive the tag as their row.
        EXPECT_EQ(p->getTableIndex(), static_cast<int32>(r.tag));
        EXPECT_EQ(p->getFormatter(), r.formatter);
        EXPECT_EQ(p->getParser(), &parsePlain);
        // Units live only in the texts: the plain value is the normalized one.
        EXPECT_EQ(p->toPlain(0.3), 0.3);
        EXPECT_EQ(p->toNormalized(0.7), 0.7);
    }
}

// The controller makes exactly these parameters genParameters, each with its formatter.
TEST(GenParameter, TheParameterTableNamesEachFormatter)
{
    // Counting formatted rows and matching the count to kRows at the end makes the mapping
    // two-way: every row with a formatter is in kRows, and no entry of kRows lacks one.
    int formatted = 0;
    for (const hv::ParameterRow& row : hv::kParameterTable) {
        const ValueFormatter formatter = formatterOf(row.text);
        if (formatter == nullptr)
            continue;
        ++formatted;
        const auto r = std::find_if(std::begin(kRows), std::end(kRows), [&](const Row& x) { return x.tag == row.id; });
        ASSERT_NE(r, std::end(kRows)) << row.title;
        EXPECT_EQ(formatter, r->formatter) << row.title;
        IPtr<Parameter> made(createParameter(row), false);
        // FCast yields null unless createParameter really built a genParameter.
        auto* gen = FCast<genParameter>(made.get());
        ASSERT_NE(gen, nullptr) << row.title;
        EXPECT_EQ(gen->getFormatter(), r->formatter) << row.title;
    }
    EXPECT_EQ(formatted, static_cast<int>(std::size(kRows)));
}

TEST(GenParameter, TitleIsWidenedBytewiseAndBounded)
{
    // Byte 0xE9 becomes U+00E9. The title is widened byte by byte, with no multibyte decoding.
    auto accented = makeParameter(hv::Depth, formatDecibels, kAuto, "D\xE9pth");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(accented->getInfo().title)), std::u16string(u"D\u00e9pth"));

    const std::string longTitle(200, 'w');
    auto longOne = makeParameter(hv::Depth, formatDecibels, kAuto, longTitle.c_str());
    // A 200-character title keeps 127 units, leaving room for the String128 terminator.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(longOne->getInfo().title)), std::u16string(127, u'w'));

    auto untitled = makeParameter(hv::Depth, formatDecibels, kAuto, nullptr);
    EXPECT_EQ(untitled->getInfo().title[0], 0);
}

TEST(GenParameter, SetNormalizedCleansTheValue)
{
    auto p = makeParameter(hv::OutputGain, formatDecibels);
    // Both calls report success. NaN becomes 0 and 1.125 is clamped to 1.
    EXPECT_TRUE(p->setNormalized(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(p->getNormalized(), 0.0);
    EXPECT_TRUE(p->setNormalized(1.125));
    EXPECT_EQ(p->getNormalized(), 1.0);
}

struct TextCase {
    ParamID tag;
    float normalized;
    const char* text;
};

TEST(GenParameter, ValueTextsOfEveryKindOfRow)
{
    // The smallest positive float shows that only an exact zero reads "off". Onset delay then
    // shows "0.01 ms" while lookahead shows "0.00 ms".
    const float tiny = std::numeric_limits<float>::denorm_min();
    const TextCase cases[] = {
        // counts
        {hv::NumberOfCycles, 0.0f, "1"}, {hv::NumberOfCycles, 1.0f, "100"}, {hv::NumberOfCycles, 0.5f, "51"},
        // decibels, with printf's "-0.0" for a small negative
        {hv::OutputGain, 0.5f, "0.0 dB"}, {hv::OutputGain, 1.0f, "40.0 dB"}, {hv::OutputGain, 0.0f, "-40.0 dB"},
        {hv::OutputGain, 0.4995f, "-0.0 dB"}, {hv::Depth, 1.0f, "0.0 dB"}, {hv::Depth, 0.0f, "-90.0 dB"},
        {hv::Threshold, 0.0f, "-60.0 dB"}, {hv::TriggerLevel, 1.0f, "60.0 dB"},
        // hertz and seconds
        {hv::LFORate, 0.0f, "0.25 Hz"}, {hv::LFORate, 1.0f, "16.00 Hz"},
        {hv::ScrollTime, 0.0f, "0.25 s"}, {hv::ScrollTime, 1.0f, "20.00 s"},
        // the "off" edges
        {hv::OnsetDelayTime, 0.0f, "off"}, {hv::OnsetDelayTime, -0.0f, "off"}, {hv::OnsetDelayTime, tiny, "0.01 ms"},
        {hv::OnsetDelayTime, 1e-6f, "0.01 ms"}, {hv::OnsetDelayTime, 1.0f, "1000 ms"},
        {hv::LookaheadTime, 0.0f, "off"}, {hv::LookaheadTime, tiny, "0.00 ms"}, {hv::LookaheadTime, 1.0f, "1000 ms"},
        {hv::LoCut, 0.0f, "off"}, {hv::LoCut, tiny, "10 Hz"}, {hv::LoCut, 1.0f, "20000 Hz"},
        {hv::HiCut, 1.0f, "off"}, {hv::HiCut, 0.0f, "10 Hz"},
        // note names, and nothing outside a table
        {hv::LFONotes, 17.0f / 27.0f, "1/8"}, {hv::LFONotes, 0.0f, "1/1"}, {hv::LFONotes, 1.0f, "1/48"},
        {hv::LFONotes, 1.0f / 27.0f, "4/5"}, {hv::LFONotes, -0.01f, "1/1"}, {hv::LFONotes, 1.1f, ""},
        {hv::LFONotes, -0.1f, ""}, {hv::OnsetDelayNotes, 0.0f, "off"}, {hv::OnsetDelayNotes, 1.0f, "1/1"},
        {hv::LookaheadNotes, 8.0f / 25.0f, "1/8"}, {hv::ScrollNotes, 5.0f / 12.0f, "1/1"},
        {hv::ScrollNotes, 8.0f / 12.0f, "2/1"}, {hv::ScrollNotes, 0.0f, "1/4"}, {hv::ScrollNotes, 1.0f, "4/1"},
    };
    for (const TextCase& c : cases) {
        auto p = makeParameter(c.tag, rowOf(c.tag).formatter);
        EXPECT_EQ(textOf(*p, c.normalized), c.text) << "ID " << c.tag << " at " << c.normalized;
    }
    // Just below 1 the hi-cut is on and shows its frequency.
    auto hiCut = makeParameter(hv::HiCut, formatHiCut);
    // nextafter(1, 0) is the largest float below 1, the closest value to the hi-cut's "off" end.
    for (const float v : {0.9999f, std::nextafter(1.0f, 0.0f)}) {
        const std::string text = textOf(*hiCut, v);
        EXPECT_NE(text, "off");
        EXPECT_EQ(text.substr(text.size() - 3), " Hz") << text;
    }
}

// The smallest normalized value whose plain value reaches the threshold, found
// over the float bit patterns of 0..1 (the row is increasing).
float firstReaching(int32 row, float threshold)
{
    uint32_t lo = std::bit_cast<uint32_t>(0.0f);
    uint32_t hi = std::bit_cast<uint32_t>(1.0f);
    while (lo < hi) {
        // Halving the difference rather than the sum keeps mid from overflowing 32 bits.
        const uint32_t mid = lo + (hi - lo) / 2;
        if (sharedRangeTable.toPlain(row, std::bit_cast<float>(mid)) >= threshold)
            hi = mid;
        else
            lo = mid + 1;
    }
    return std::bit_cast<float>(lo);
}

TEST(GenParameter, MillisecondFormatSwitchesAtItsThresholds)
{
    const struct {
        float threshold;
        const char* below;
        const char* at;
    } edges[] = {{99.95f, "99.9 ms", "100 ms"}, {9.995f, "9.99 ms", "10.0 ms"}};
    for (const int32 row : {int32(hv::OnsetDelayTime), int32(hv::LookaheadTime)}) {
        for (const auto& e : edges) {
            const float at = firstReaching(row, e.threshold);
            const float below = std::nextafter(at, 0.0f);
            // These guards prove that the found pair truly straddles the threshold before its two
            // texts are compared.
            ASSERT_GE(sharedRangeTable.toPlain(row, at), e.threshold);
            ASSERT_LT(sharedRangeTable.toPlain(row, below), e.threshold);
            EXPECT_EQ(formatted(formatMilliseconds, row, below), e.below) << "row " << row;
            EXPECT_EQ(formatted(formatMilliseconds, row, at), e.at) << "row " << row;
        }
        // Plain values just short of a threshold keep the finer precision.
        EXPECT_EQ(formatted(formatMilliseconds, row, sharedRangeTable.toNormalized(row, 99.94f)), "99.9 ms");
        EXPECT_EQ(formatted(formatMilliseconds, row, sharedRangeTable.toNormalized(row, 9.99f)), "9.99 ms");
    }
}

// Each numeric formatter prints what printf prints for the row's plain value.
TEST(GenParameter, NumericTextsEqualPrintfInTheCLocale)
{
    // printf must use a point for the texts to be comparable, so the test requires the C numeric
    // locale.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    const struct {
        ValueFormatter formatter;
        int32 row;
        const char* format;
    } kinds[] = {
        {formatCount, hv::NumberOfCycles, "%.0f"}, {formatDecibels, hv::OutputGain, "%0.1f dB"},
        {formatDecibels, hv::TriggerLevel, "%0.1f dB"}, {formatDecibels, hv::Threshold, "%0.1f dB"},
        {formatDecibels, hv::Depth, "%0.1f dB"}, {formatHertz, hv::LFORate, "%0.2f Hz"},
        {formatSeconds, hv::ScrollTime, "%.2f s"}, {formatLoCut, hv::LoCut, "%0.f Hz"},
        {formatHiCut, hv::HiCut, "%0.f Hz"},
    };
    for (const auto& k : kinds) {
        for (int i = -20; i <= 420; ++i) {
            // i runs from -20 to 420, so v steps by 0.0025 from -0.05 to 1.05 and includes values
            // slightly outside the range.
            const float v = static_cast<float>(i) / 400.0f;
            // These two ends print "off" instead of a number, so they are skipped.
            if ((k.formatter == formatLoCut && v == 0.0f) || (k.formatter == formatHiCut && v == 1.0f))
                continue;
            const double plain = sharedRangeTable.toPlain(k.row, v);
            // The reference is cut to 31 characters, as a 32-byte buffer would cut it.
            EXPECT_EQ(formatted(k.formatter, k.row, v), cPrintf(k.format, plain).substr(0, 31))
                << "row " << k.row << " at " << v;
        }
    }
}

TEST(GenParameter, DamagedValuesGiveBoundedTextsWithoutAThrow)
{
    const float values[] = {-1.0f, 1e30f, -1e30f, kNaNf, -kNaNf, kInff, -kInff, 2.0f, FLT_MAX, -FLT_MAX, -0.0f};
    for (const Row& r : kRows) {
        auto p = makeParameter(r.tag, r.formatter);
        for (const float v : values) {
            std::string text;
            EXPECT_NO_THROW(text = textOf(*p, v)) << expectedOf(r).title << " at " << v;
            // The parameter's text must match the formatter called directly, so toString adds
            // nothing beyond the narrowing.
            EXPECT_EQ(text, formatted(r.formatter, static_cast<int32>(r.tag), v)) << expectedOf(r).title << " at " << v;
        }
        // These doubles lie outside float range. They are only required not to throw and to stay
        // within the buffer.
        for (const double v : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN()})
            EXPECT_NO_THROW(textOf(*p, v)) << expectedOf(r).title << " at " << v;
    }
    // A text longer than the buffer is the printf text cut at 31 characters.
    EXPECT_EQ(formatted(formatDecibels, hv::OutputGain, 1e30f),
              cPrintf("%0.1f dB", sharedRangeTable.toPlain(hv::OutputGain, 1e30f)).substr(0, 31));
    // Only the " dB" after the first three characters is checked, whatever printf writes for NaN.
    EXPECT_EQ(formatted(formatDecibels, hv::OutputGain, kNaNf).substr(3), " dB");
    // Note indexes outside the tables, also from NaN and infinities, write nothing.
    for (const ValueFormatter note : {formatLfoNote, formatDelayNote, formatScrollNote}) {
        // LookaheadNotes serves as the row for the delay-note formatter.
        const int32 row = note == formatLfoNote ? hv::LFONotes : note == formatDelayNote ? hv::LookaheadNotes
                                                                                         : hv::ScrollNotes;
        for (const float v : {kNaNf, kInff, -kInff, 1e30f, -1e30f, 2.0f, -1.0f})
            EXPECT_EQ(formatted(note, row, v), "") << "row " << row << " at " << v;
    }
}

TEST(GenParameter, RowsOutsideTheTableWriteNothing)
{
    const ValueFormatter all[] = {formatCount,  formatDecibels, formatHertz,   formatSeconds,
                                  formatMilliseconds, formatLoCut, formatHiCut, formatLfoNote,
                                  formatDelayNote, formatScrollNote};
    for (const ValueFormatter f : all)
        for (const int32 row : {-1, 32, 1000, std::numeric_limits<int32>::min()})
            EXPECT_EQ(formatted(f, row, 0.5f), "") << row;
    // The parser also gives 0 for rows outside the table.
    EXPECT_EQ(parsePlain(5.0f, -1), 0.0f);
    EXPECT_EQ(parsePlain(5.0f, 32), 0.0f);

    // The test expects this tag to give a parameter starting at 0 that shows nothing and reads any
    // typed number as 0.
    auto stray = makeParameter(hv::LFOMenu, formatDecibels);
    EXPECT_EQ(stray->getNormalized(), 0.0);
    EXPECT_EQ(textOf(*stray, 0.5), "");
    ParamValue value = 0.123;
    EXPECT_TRUE(stray->fromString(STR16("5"), value));
    EXPECT_EQ(value, 0.0);
}

// Refused means fromString returns false. Exactly means the value must match. BelowZero means the
// value is negative. Any means it is accepted and only the applied text is checked.
enum class Expect { Refused, Exactly, BelowZero, Any };

struct ParseCase {
    ParamID tag;
    const char16_t* text;
    Expect expect;
    double value;        // for Exactly
    const char* applied; // the text once the value is applied; nullptr: not checked
};

TEST(GenParameter, TypedTextsBecomeNormalizedValues)
{
    const ParseCase cases[] = {
        {hv::NumberOfCycles, u"2.5", Expect::Any, 0, "3"},
        {hv::NumberOfCycles, u"2.4", Expect::Any, 0, "2"},
        {hv::LFONotes, u"17", Expect::Exactly, 17.0f / 27.0f, "1/8"},
        {hv::LFONotes, u"1/8", Expect::Exactly, 1.0f / 27.0f, "4/5"},
        {hv::LFORate, u"2,5", Expect::Any, 0, "2.50 Hz"},
        {hv::LFORate, u"3 Hz", Expect::Any, 0, "3.00 Hz"},
        {hv::OutputGain, u"-6", Expect::Any, 0, "-6.0 dB"},
        {hv::OutputGain, u"50", Expect::Exactly, 1.125, "40.0 dB"},
        {hv::OutputGain, u"x2", Expect::Any, 0, "2.0 dB"},
        {hv::OutputGain, u"gain -3 dB", Expect::Any, 0, "-3.0 dB"},
        {hv::OutputGain, u"  +4.5e0 dB", Expect::Any, 0, "4.5 dB"},
        {hv::OutputGain, u"1,5,5", Expect::Any, 0, "1.5 dB"},
        {hv::OutputGain, u"\u22126", Expect::Any, 0, "6.0 dB"},
        {hv::OutputGain, u"1e38", Expect::Any, 0, "40.0 dB"},
        {hv::LoCut, u"5", Expect::BelowZero, 0, "off"},
        {hv::LoCut, u"1000", Expect::Any, 0, "1000 Hz"},
        {hv::HiCut, u"20000.5", Expect::Any, 0, "off"},
        {hv::OnsetDelayTime, u"250", Expect::Any, 0, "250 ms"},
        {hv::ScrollNotes, u"8", Expect::Exactly, 8.0f / 12.0f, "2/1"},
        // So far beyond an end that the curve has no finite value there (an
        // infinity, or below a logarithm's pole): that end, never NaN or an infinity.
        {hv::LoCut, u"-5", Expect::Exactly, 0.0, "off"},
        {hv::LoCut, u"-inf", Expect::Exactly, 0.0, "off"},
        {hv::LoCut, u"inf", Expect::Exactly, 1.0, "20000 Hz"},
        {hv::HiCut, u"1e39", Expect::Exactly, 1.0, "off"},
        {hv::HiCut, u"-1e39", Expect::Exactly, 0.0, "10 Hz"},
        {hv::OutputGain, u"inf", Expect::Exactly, 1.0, "40.0 dB"},
        {hv::OutputGain, u"-inf", Expect::Exactly, 0.0, "-40.0 dB"},
        {hv::OutputGain, u"1e39", Expect::Exactly, 1.0, "40.0 dB"},
        {hv::OutputGain, u"-1e39", Expect::Exactly, 0.0, "-40.0 dB"},
        {hv::OutputGain, u"1e400", Expect::Exactly, 1.0, "40.0 dB"},
        {hv::Threshold, u"inf", Expect::Exactly, 1.0, "0.0 dB"},
        {hv::Threshold, u"-infinity", Expect::Exactly, 0.0, "-60.0 dB"},
        {hv::Depth, u"1e39", Expect::Exactly, 1.0, "0.0 dB"},
        {hv::TriggerLevel, u"-1e39", Expect::Exactly, 0.0, "-20.0 dB"},
        {hv::LFORate, u"-2", Expect::Exactly, 0.0, "0.25 Hz"},
        {hv::LFORate, u"inf", Expect::Exactly, 1.0, "16.00 Hz"},
        {hv::LFONotes, u"1e39", Expect::Exactly, 1.0, nullptr},
        {hv::NumberOfCycles, u"-1e39", Expect::Exactly, 0.0, "1"},
        {hv::NumberOfCycles, u"inf", Expect::Exactly, 1.0, "100"},
        {hv::OnsetDelayTime, u"inf", Expect::Exactly, 1.0, "1000 ms"},
        {hv::LookaheadTime, u"-1", Expect::Exactly, 0.0, "off"},
        {hv::LookaheadTime, u"1e39", Expect::Exactly, 1.0, "1000 ms"},
        {hv::ScrollTime, u"-inf", Expect::Exactly, 0.0, "0.25 s"},
        {hv::ScrollNotes, u"inf", Expect::Exactly, 1.0, nullptr},
        // Not a number: refused like a text without one.
        {hv::OutputGain, u"nan", Expect::Refused, 0, nullptr},
        {hv::OutputGain, u"-NaN", Expect::Refused, 0, nullptr},
        {hv::LoCut, u"gain nan dB", Expect::Refused, 0, nullptr},
        // No number at all.
        {hv::LoCut, u"off", Expect::Refused, 0, nullptr},
        {hv::OutputGain, u"", Expect::Refused, 0, nullptr},
        {hv::OutputGain, u"dB", Expect::Refused, 0, nullptr},
        {hv::OutputGain, u".", Expect::Refused, 0, nullptr},
        {hv::OutputGain, u"-", Expect::Refused, 0, nullptr},
        {hv::OutputGain, u"in", Expect::Refused, 0, nullptr},
        {hv::OutputGain, u"nix", Expect::Refused, 0, nullptr},
    };
    for (const ParseCase& c : cases) {
        auto p = makeParameter(c.tag, rowOf(c.tag).formatter);
        const double before = p->getNormalized();
        // The sentinel 0.123 shows that a refused text leaves the output value untouched.
        ParamValue value = 0.123;
        const bool accepted = p->fromString(reinterpret_cast<const TChar*>(c.text), value);
        std::string shown;
        for (const char16_t* t = c.text; *t; ++t)
            shown += *t < 0x80 ? static_cast<char>(*t) : '?';
        SCOPED_TRACE("ID " + std::to_string(c.tag) + " \"" + shown + "\"");
        EXPECT_EQ(accepted, c.expect != Expect::Refused);
        if (!accepted) {
            EXPECT_EQ(value, 0.123);
            EXPECT_EQ(p->getNormalized(), before);
            continue;
        }
        EXPECT_TRUE(std::isfinite(value)) << value;
        if (c.expect == Expect::Exactly) {
            EXPECT_EQ(value, c.value);
        }
        if (c.expect == Expect::BelowZero) {
            EXPECT_LT(value, 0.0);
        }
        // setNormalized clamps, so the applied text is always an in-range one.
        p->setNormalized(value);
        if (c.applied) {
            EXPECT_EQ(textOf(*p, p->getNormalized()), c.applied);
        }
    }
    ParamValue value = 0.123;
    // A null string is refused and the value is left as it was.
    EXPECT_FALSE(makeParameter(hv::OutputGain, formatDecibels)->fromString(nullptr, value));
    EXPECT_EQ(value, 0.123);
}

// --- A host that set a comma locale --------------------------------------------

// The name of an installed locale whose decimal point is a comma, or nullptr.
// Tried through the C library itself, so the names of either platform serve.
const char* findCommaLocale()
{
    // The names cover both POSIX-style and Windows-style locale naming. The first one that
    // setlocale accepts with a comma decimal point is used.
    static const char* const candidates[] = {
        "de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "it_IT.UTF-8", "es_ES.UTF-8",
        "nl_NL.UTF-8", "ru_RU.UTF-8", "pt_BR.UTF-8", "de_AT.UTF-8", "de_CH.UTF-8",
        "German_Germany.1252", "French_France.1252", "de-DE",
    };
    // The name is copied into a string because later setlocale calls may overwrite the text that
    // setlocale returned.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* found = nullptr;
    for (const char* name : candidates) {
        if (std::setlocale(LC_NUMERIC, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            found = name;
            break;
        }
    }
    // The caller's numeric locale is restored whether or not a candidate was found.
    std::setlocale(LC_NUMERIC, saved.c_str());
    return found;
}

class CommaLocaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* name = findCommaLocale();
        if (!name)
            GTEST_SKIP() << "no comma locale installed; the locale-free routines are covered in SafeParametersTest";
        // LC_ALL is saved only after a comma locale is known, so a skipped test leaves saved
        // empty.
        saved = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, name), nullptr);
        // Proof that the host's locale is active: the C library now prints a comma.
        char probe[16];
        std::snprintf(probe, sizeof(probe), "%.1f", 0.5);
        ASSERT_STREQ(probe, "0,5");
    }
    void TearDown() override
    {
        // An empty saved means SetUp skipped before changing anything, so there is nothing to
        // restore.
        if (!saved.empty())
            std::setlocale(LC_ALL, saved.c_str());
    }

    std::string saved;
};

TEST_F(CommaLocaleTest, TextsKeepThePointAndTypedPointsStillRead)
{
    auto gain = makeParameter(hv::OutputGain, formatDecibels);
    // Even under a comma locale the text keeps the point: "0.0 dB", not "0,0 dB".
    EXPECT_EQ(textOf(*gain, 0.5), "0.0 dB");
    auto rate = makeParameter(hv::LFORate, formatHertz);
    ParamValue value = 0.0;
    ASSERT_TRUE(rate->fromString(STR16("2.5"), value));
    rate->setNormalized(value);
    EXPECT_EQ(textOf(*rate, rate->getNormalized()), "2.50 Hz");
    // Both "2.5" and "2,5" must read as 2.5 under the comma locale.
    ASSERT_TRUE(rate->fromString(STR16("2,5"), value));
    rate->setNormalized(value);
    EXPECT_EQ(textOf(*rate, rate->getNormalized()), "2.50 Hz");

    IPtr<SafeParameter> plain(new SafeParameter(STR16("x"), 1, nullptr, 0.25, 0, 0), false);
    // A SafeParameter with a null units pointer shows its value with four decimals and a point.
    EXPECT_EQ(textOf(*plain, 0.25), "0.2500");
    ASSERT_TRUE(plain->fromString(STR16("0.75"), value));
    EXPECT_EQ(value, 0.75);

    char out[32];
    // printFixed keeps printf's "-0.0" for a small negative, under the comma locale too.
    printFixed(out, sizeof(out), -0.04, 1, " dB");
    EXPECT_STREQ(out, "-0.0 dB");
}

} // namespace
