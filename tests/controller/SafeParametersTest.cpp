/*
 * Tests the number helpers and the two parameter classes that keep values and texts in range.
 * limitNormalized and narrowToFloat are checked against fixed tables, readNumber against sscanf
 * "%lf", and printFixed against printf "%.*f" as glibc writes it; scanNumber, widenText and
 * printFixed's cut to its buffer are also checked for bounds. SafeParameter and
 * SafeStringListParameter are tested with NaN, infinite and out-of-range values, for texts that
 * stay inside a String128 (TextProbe's guard units), for strict parsing of typed text and, inside
 * [0, 1], for agreement with the SDK's StringListParameter. The tests that compare with C
 * functions first assert that the numeric locale is "C", because the reference texts depend on it.
 */
#include <gtest/gtest.h>

#include "SafeParameters.h"

#include "pluginterfaces/base/smartpointer.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace MyCompanyName;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// -kNaN is a NaN with its sign bit set, which several tables check as a case of its own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A String128 with guard units behind it, to catch writes past its end.
struct TextProbe {
    static constexpr int kGuard = 32;
    // Only a marker: any unit that still holds it was not written.
    static constexpr TChar kFill = 0xBEEF;
    TChar units[128 + kGuard];

    TextProbe() { std::fill(std::begin(units), std::end(units), kFill); }
    TChar* get() { return units; }
    bool terminatedInside() const
    {
        // True when a terminator lies within the first 128 units, so the text ended inside the
        // String128.
        return std::find(units, units + 128, TChar(0)) != units + 128;
    }
    bool guardIntact() const
    {
        return std::all_of(units + 128, std::end(units), [](TChar c) { return c == kFill; });
    }
    std::string str() const
    {
        std::string s;
        // Stops at the terminator or after 128 units, so the guard is never read; narrowing each
        // unit to char keeps ASCII text as it is.
        for (const TChar* p = units; p < units + 128 && *p; ++p)
            s += static_cast<char>(*p);
        return s;
    }
};

std::string cPrintf(const char* format, int precision, double value)
{
    char text[512];
    // snprintf truncates to 512 bytes and always terminates; the format must take an int precision
    // followed by a double, as "%.*f" does.
    std::snprintf(text, sizeof(text), format, precision, value);
    return text;
}

// printf's "%.*f" as glibc writes it: the reference of printFixed's texts. C leaves the text of a
// NaN to the library and Windows' drops its sign; printFixed keeps it, the same on every platform.
std::string fixedAsGlibc(int precision, double value)
{
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    return cPrintf("%.*f", precision, value);
}

bool sameDouble(double a, double b)
{
    // Any two NaNs count as equal, and 0.0 is told apart from -0.0 by the sign bit, which == alone
    // cannot do.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// --- Number texts -----------------------------------------------------------

TEST(NormalizedLimit, NaNBecomesZeroAndTheRestIsClamped)
{
    const struct {
        double in, out;
    } cases[] = {
        {kNaN, 0.0}, {-kNaN, 0.0}, {-1.0, 0.0}, {-kInf, 0.0}, {0.0, 0.0}, {0.25, 0.25},
        {1.0, 1.0},  {1.5, 1.0},   {kInf, 1.0}, {1e300, 1.0}, {-0.0, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(sameDouble(limitNormalized(c.in), c.out)) << c.in;
}

TEST(NarrowToFloat, SaturatesToInfinityLikeTheHardware)
{
    // Slightly above FLT_MAX but less than half a float step beyond it, so round-to-nearest gives
    // FLT_MAX; 1e300 lies far beyond and gives infinity, and 1e-300 underflows to zero.
    const double justAboveMax = static_cast<double>(FLT_MAX) * (1.0 + 1e-12);
    const struct {
        double in;
        float out;
    } cases[] = {
        {1.5, 1.5f},
        {1e300, std::numeric_limits<float>::infinity()},
        {-1e300, -std::numeric_limits<float>::infinity()},
        {static_cast<double>(FLT_MAX), FLT_MAX},
        {justAboveMax, FLT_MAX},
        {-justAboveMax, -FLT_MAX},
        {1e-300, 0.0f},
        {kInf, std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(narrowToFloat(c.in), c.out) << c.in;
    EXPECT_TRUE(std::isnan(narrowToFloat(kNaN)));
}

// The reader must agree with "%lf" in the C locale on value and on whether a
// number is there at all (hexadecimal floats excepted: only decimal texts count).
TEST(ReadNumber, AgreesWithScanfInTheCLocale)
{
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    const char* texts[] = {
        "2.5", "  -3", "+.5", "5.", "1e", "1ex", "1e+", "1e-2", "100ergs", ".e1", "+.", "-", "", ".", "abc",
        "inf", "-INFINITY", "infx", "inx", "nan", "NaN(12)", "-nan", "1e400", "-1e400", "1e-400",
        "0.0001e400", "1000e-330", "123456789012345678901234567890", "\t\n 7", "1.7976931348623157e308",
        "2.2250738585072014e-308", "4.9e-324", "1,5", "0.1", "-0", "00012.50000", "e5", "1.5E+3x", "- 5",
    };
    for (const char* text : texts) {
        // -777 is a sentinel: when nothing is found, readNumber must leave the value as it was.
        double expected = -777.0;
        const bool scanfFound = std::sscanf(text, "%lf", &expected) == 1;
        double value = -777.0;
        const bool found = readNumber(text, value) > 0;
        EXPECT_EQ(found, scanfFound) << '"' << text << '"';
        if (found && scanfFound) {
            EXPECT_TRUE(sameDouble(value, expected)) << '"' << text << "\": " << value << " vs " << expected;
        }
        if (!found) {
            EXPECT_EQ(value, -777.0) << "value written for \"" << text << '"';
        }
    }
}

TEST(ReadNumber, ReportsHowManyCharactersFormTheNumber)
{
    const struct {
        const char* text;
        std::size_t length;
    } cases[] = {
        {"  -2.5x", 6}, {"1e+", 1}, {"1e+7 dB", 4}, {"infinity", 8}, {"infx", 3}, {"nan(", 3}, {"1/8", 1}, {"x", 0},
    };
    for (const auto& c : cases) {
        double value = 0.0;
        EXPECT_EQ(readNumber(c.text, value), c.length) << c.text;
    }
    double value = 0.0;
    // A null text counts as no number.
    EXPECT_EQ(readNumber(nullptr, value), 0u);
}

TEST(ScanNumber, FindsTheFirstNumberWithTheFirstCommaAsPoint)
{
    const struct {
        const char16_t* text;
        bool scanToEnd;
        bool found;
        double value;
    } cases[] = {
        {u"x2", true, true, 2.0},
        {u"gain -3 dB", true, true, -3.0},
        {u"1/8", true, true, 1.0},
        {u"2,5", true, true, 2.5},
        {u"1,5,5", true, true, 1.5},
        {u",5", true, true, 0.5},
        {u"a,b,1", true, true, 1.0},
        {u"\u22126", true, true, 6.0}, // a minus sign outside ASCII is no sign
        {u"\u00e9 7.25", true, true, 7.25},
        {u"", true, false, 0.0},
        {u"abc", true, false, 0.0},
        {u"off", true, false, 0.0},
        {u"dB", true, false, 0.0},
        {u"x2", false, false, 0.0},
        {u" 2", false, true, 2.0},
        {u"2,5 Hz", false, true, 2.5},
        {u"nan", true, true, kNaN},
        {u"-inf", true, true, -kInf},
    };
    for (const auto& c : cases) {
        double value = -777.0;
        const bool found = scanNumber(reinterpret_cast<const TChar*>(c.text), value, c.scanToEnd);
        EXPECT_EQ(found, c.found) << "case with value " << c.value;
        if (c.found) {
            EXPECT_TRUE(sameDouble(value, c.value)) << value << " vs " << c.value;
        } else {
            EXPECT_EQ(value, -777.0);
        }
    }
    double value = 0.0;
    EXPECT_FALSE(scanNumber(nullptr, value, true));
}

TEST(ScanNumber, ReadsOnlyUpToItsLimit)
{
    // kScanLimit - 1 x's put the digit at the last position still read; one more x pushes it past
    // the limit and nothing is found.
    std::u16string text(kScanLimit - 1, u'x');
    text += u"5";
    double value = 0.0;
    ASSERT_TRUE(scanNumber(reinterpret_cast<const TChar*>(text.c_str()), value, true));
    EXPECT_EQ(value, 5.0);

    text = std::u16string(kScanLimit, u'x') + u"5";
    EXPECT_FALSE(scanNumber(reinterpret_cast<const TChar*>(text.c_str()), value, true));
}

TEST(PrintFixed, MatchesPrintfInTheCLocale)
{
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // 0.125 at precision 2 and 2.5 at precision 0 are exact binary halves, where glibc rounds to
    // even ("0.12", "2"). 9.995f and 99.95f are float constants widened to double, and 1e-320 is
    // subnormal.
    const double values[] = {
        -0.04, 0.125, 0.375, 2.5, 3.5, -0.0, 0.0, 0.05, 0.15, 0.25, 1234.5678, -0.004, -0.4, 9.995f, 99.95f,
        1e30, -1e30, 1e300, DBL_MAX, -DBL_MAX, 1e-320, kNaN, -kNaN, kInf, -kInf, 19999.5, 0.5, 1.5,
    };
    for (const int precision : {0, 1, 2, 4}) {
        for (const double v : values) {
            char out[512];
            printFixed(out, sizeof(out), v, precision);
            EXPECT_EQ(std::string(out), fixedAsGlibc(precision, v)) << v << " with " << precision;
        }
    }
}

TEST(PrintFixed, CutsToTheBufferWithTheSuffix)
{
    const struct {
        double value;
        int precision;
        const char* suffix;
    } cases[] = {
        {1e30, 1, " dB"}, {-1e30, 2, " Hz"}, {3.4028234663852886e38, 0, " ms"}, {-0.04, 1, " dB"}, {12.5, 2, " s"},
    };
    for (const auto& c : cases) {
        char out[40];
        std::fill(std::begin(out), std::end(out), 'Z');
        // A size of 32 leaves 31 characters and the terminator. 1e30 with one decimal and " dB" is
        // 36 characters, cut to its 31 digits; the return value is the written length, and the
        // 'Z's from index 32 on must survive.
        const std::size_t length = printFixed(out, 32, c.value, c.precision, c.suffix);
        const std::string full = cPrintf("%.*f", c.precision, c.value) + c.suffix;
        EXPECT_EQ(std::string(out), full.substr(0, 31));
        EXPECT_EQ(length, std::min<std::size_t>(full.size(), 31));
        EXPECT_TRUE(std::all_of(out + 32, std::end(out), [](char ch) { return ch == 'Z'; }));
    }
    char one[2] = {'Z', 'Z'};
    // A size of 1 holds only the terminator; a size of 0 writes nothing at all.
    EXPECT_EQ(printFixed(one, 1, 5.0, 1), 0u);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(one[1], 'Z');
    EXPECT_EQ(printFixed(one + 1, 0, 5.0, 1), 0u);
    EXPECT_EQ(one[1], 'Z');
}

TEST(WidenText, WidensBytesAndStopsAtTheBuffer)
{
    TChar out[8];
    // Each byte widens to one unit, so byte 0xE9 becomes U+00E9; an 8-unit buffer takes 7
    // characters and the terminator, and a null text gives an empty one.
    widenText("a\xE9z", out, 8);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out)), std::u16string(u"a\u00e9z"));
    widenText("abcdefghijk", out, 8);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out)), std::u16string(u"abcdefg"));
    widenText(nullptr, out, 8);
    EXPECT_EQ(out[0], 0);
}

// --- SafeParameter -------------------------------------------------------------

class SafeParameterTest : public ::testing::Test {
protected:
    IPtr<SafeParameter> make(int32 stepCount, ParamValue defaultValue = 0.0)
    {
        // Tag 12, unit 3 and kCanAutomate; stepCount 1 makes an on/off parameter and 0 a
        // continuous one.
        return IPtr<SafeParameter>(
            new SafeParameter(STR16("Gain"), 12, STR16("dB"), defaultValue, stepCount, ParameterInfo::kCanAutomate, 3),
            false);
    }
    static std::string text(const Parameter& p, ParamValue v)
    {
        TextProbe probe;
        // Every text is checked for ending inside the 128 units with the guard untouched, whatever
        // the value.
        p.toString(v, probe.get());
        EXPECT_TRUE(probe.terminatedInside()) << v;
        EXPECT_TRUE(probe.guardIntact()) << v;
        return probe.str();
    }
};

TEST_F(SafeParameterTest, ConstructionKeepsTheInfoAndCleansTheDefault)
{
    const struct {
        ParamValue defaultValue, expected;
    } cases[] = {{0.3, 0.3}, {kNaN, 0.0}, {2.0, 1.0}, {-1.0, 0.0}};
    for (const auto& c : cases) {
        auto p = make(0, c.defaultValue);
        const ParameterInfo& info = p->getInfo();
        EXPECT_EQ(info.id, 12u);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.title)), u"Gain");
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.units)), u"dB");
        EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
        EXPECT_EQ(info.unitId, 3);
        EXPECT_EQ(info.defaultNormalizedValue, c.expected);
        EXPECT_EQ(p->getNormalized(), c.expected);
    }
    IPtr<SafeParameter> untitled(new SafeParameter(nullptr, 1, nullptr, 0.0, 1, 0), false);
    EXPECT_EQ(untitled->getInfo().title[0], 0);
}

TEST_F(SafeParameterTest, SetNormalizedNeverStoresNaNOrLeavesTheRange)
{
    auto p = make(0, 0.5);
    const struct {
        ParamValue in, stored;
        bool changed;
    } steps[] = {
        {kNaN, 0.0, true}, {kNaN, 0.0, false}, {0.25, 0.25, true}, {2.0, 1.0, true},   {kInf, 1.0, false},
        {-1.0, 0.0, true}, {-kInf, 0.0, false}, {1.0, 1.0, true},  {-kNaN, 0.0, true},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(p->setNormalized(s.in), s.changed) << s.in;
        EXPECT_EQ(p->getNormalized(), s.stored) << s.in;
    }
}

TEST_F(SafeParameterTest, TextsAreBoundedForAnyValue)
{
    const struct {
        int32 stepCount;
        ParamValue value;
        const char* text;
    } cases[] = {
        {1, 0.0, "Off"},      {1, 0.5, "Off"},       {1, 0.51, "On"},      {1, 1.0, "On"},
        {1, kNaN, "Off"},     {1, kInf, "On"},       {1, -1.0, "Off"},     {1, 1e300, "On"},
        {0, 0.25, "0.2500"},  {0, 1.0, "1.0000"},    {0, -1.0, "-1.0000"}, {0, kNaN, "nan"},
        {0, kInf, "inf"},     {0, -kInf, "-inf"},    {0, 1e300, "1.0000e+300"},
        {0, 1e30, "1000000000000000019884624838656.0000"},
        {0, -DBL_MAX, "-1.7977e+308"}, {0, -0.00001, "-0.0000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(*make(c.stepCount), c.value), c.text) << c.value;

    auto p = make(0);
    p->setPrecision(2);
    EXPECT_EQ(text(*p, 0.125), "0.12");
    // A precision of 1000 yields 16 decimals, so the text stays bounded.
    p->setPrecision(1000);
    EXPECT_EQ(text(*p, 0.5), "0.5000000000000000");
}

TEST_F(SafeParameterTest, FromStringReadsTheLeadingNumber)
{
    const struct {
        int32 stepCount;
        const char16_t* text;
        bool accepted;
        ParamValue value;
    } cases[] = {
        {1, u"On", true, 1.0},     {1, u"Off", true, 0.0},   {1, u"1", true, 1.0},    {0, u"On", false, 0.0},
        {0, u"0.5", true, 0.5},    {0, u" 0.75", true, 0.75}, {0, u"2,5", true, 2.5}, {0, u"abc", false, 0.0},
        {0, u"x2", false, 0.0},    {0, u"", false, 0.0},     {0, u"nan", false, 0.0}, {0, u"-inf", true, 0.0},
        {0, u"1e999", true, 1.0},  {0, u"-3", true, -3.0},   {0, u"inf", true, 1.0},  {1, u"inf", true, 1.0},
        {1, u"-inf", true, 0.0},   {1, u"NaN", false, 0.0},  {1, u"-nan", false, 0.0},
    };
    for (const auto& c : cases) {
        auto p = make(c.stepCount);
        ParamValue value = 0.123;
        EXPECT_EQ(p->fromString(reinterpret_cast<const TChar*>(c.text), value), c.accepted) << c.value;
        EXPECT_EQ(value, c.accepted ? c.value : 0.123) << c.value;
    }
    ParamValue value = 0.123;
    EXPECT_FALSE(make(0)->fromString(nullptr, value));
}

// --- SafeStringListParameter ---------------------------------------------------

class SafeStringListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The safe list and the SDK list get the same three entries, so the comparison tests can
        // set one against the other.
        list = IPtr<SafeStringListParameter>(new SafeStringListParameter(STR16("Mode"), 21, 1), false);
        reference = IPtr<StringListParameter>(new StringListParameter(STR16("Mode"), 21, nullptr, 1), false);
        for (const TChar* entry : {STR16("a"), STR16("bb"), STR16("ccc")}) {
            list->appendString(entry);
            reference->appendString(entry);
        }
    }
    static std::string text(const Parameter& p, ParamValue v)
    {
        TextProbe probe;
        p.toString(v, probe.get());
        EXPECT_TRUE(probe.terminatedInside()) << v;
        EXPECT_TRUE(probe.guardIntact()) << v;
        return probe.str();
    }

    IPtr<SafeStringListParameter> list;
    IPtr<StringListParameter> reference;
};

TEST_F(SafeStringListTest, EveryValueNamesAnEntry)
{
    EXPECT_EQ(list->getInfo().stepCount, 2);
    EXPECT_EQ(list->getInfo().flags, 1);
    const struct {
        ParamValue value;
        const char* text;
        int32 index;
    } cases[] = {
        {kNaN, "a", 0},  {-1.0, "a", 0},  {-kInf, "a", 0},   {0.0, "a", 0},     {0.33, "a", 0},  {0.34, "bb", 1},
        {0.5, "bb", 1},  {0.67, "ccc", 2}, {1.0, "ccc", 2},  {2.0, "ccc", 2},   {1e30, "ccc", 2}, {kInf, "ccc", 2},
        {-kNaN, "a", 0}, {-1e300, "a", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(*list, c.value), c.text) << c.value;
        EXPECT_EQ(list->toPlain(c.value), c.index) << c.value;
        EXPECT_EQ(list->entryIndex(c.value), c.index) << c.value;
    }
}

TEST_F(SafeStringListTest, InsideTheRangeItAgreesWithTheSdkList)
{
    // 1001 evenly spaced values over [0, 1], both ends included.
    for (int i = 0; i <= 1000; ++i) {
        const ParamValue v = i / 1000.0;
        EXPECT_EQ(text(*list, v), text(*reference, v)) << v;
        EXPECT_EQ(list->toPlain(v), reference->toPlain(v)) << v;
    }
    // Plain values outside 0 to 2 are included, and these must match the SDK as well.
    for (const ParamValue plain : {0.0, 1.0, 2.0, 5.0, -1.0})
        EXPECT_EQ(list->toNormalized(plain), reference->toNormalized(plain)) << plain;
}

TEST_F(SafeStringListTest, TypedTextMustNameAnEntryExactly)
{
    const struct {
        const char16_t* text;
        bool accepted;
        ParamValue value;
    } cases[] = {
        {u"a", true, 0.0}, {u"bb", true, 0.5}, {u"ccc", true, 1.0}, {u"b", false, 0},
        {u"BB", false, 0}, {u" bb", false, 0}, {u"1", false, 0},    {u"", false, 0},
    };
    for (const auto& c : cases) {
        ParamValue value = 0.123;
        EXPECT_EQ(list->fromString(reinterpret_cast<const TChar*>(c.text), value), c.accepted);
        EXPECT_EQ(value, c.accepted ? c.value : 0.123);
    }
    ParamValue value = 0.123;
    EXPECT_FALSE(list->fromString(nullptr, value));
}

TEST_F(SafeStringListTest, ValuesStayCleanAndIndexesAreChecked)
{
    EXPECT_TRUE(list->setNormalized(0.5));
    EXPECT_TRUE(list->setNormalized(kNaN));
    EXPECT_EQ(list->getNormalized(), 0.0);
    EXPECT_TRUE(list->setNormalized(7.0));
    EXPECT_EQ(list->getNormalized(), 1.0);

    EXPECT_EQ(list->toNormalized(kNaN), 0.0);
    // An infinite plain value gives 0, not 1, like NaN.
    EXPECT_EQ(list->toNormalized(kInf), 0.0);
    EXPECT_EQ(list->toNormalized(1.0), 0.5);

    // Indexes outside 0 to 2 and a null text are rejected without changing the entry count.
    EXPECT_FALSE(list->replaceString(-1, STR16("x")));
    EXPECT_FALSE(list->replaceString(3, STR16("x")));
    EXPECT_FALSE(list->replaceString(1, nullptr));
    EXPECT_TRUE(list->replaceString(1, STR16("middle")));
    EXPECT_EQ(text(*list, 0.5), "middle");
    EXPECT_EQ(list->getEntryCount(), 3);
}

TEST_F(SafeStringListTest, AppendIgnoresNullAndBoundsLongEntries)
{
    // A null entry is ignored, so neither the count nor the step count grows.
    list->appendString(nullptr);
    EXPECT_EQ(list->getEntryCount(), 3);
    EXPECT_EQ(list->getInfo().stepCount, 2);

    // 299 'q's and a terminator; the stored entry is cut to 127 units, which fits a String128 with
    // its terminator.
    std::vector<TChar> longEntry(300, TChar('q'));
    longEntry.back() = 0;
    list->appendString(longEntry.data());
    EXPECT_EQ(list->getEntryCount(), 4);
    EXPECT_EQ(list->getInfo().stepCount, 3);
    EXPECT_EQ(text(*list, 1.0), std::string(127, 'q'));
}

TEST(SafeStringListEmpty, AnEmptyListGivesEmptyTexts)
{
    // With no entries, every text is empty, the plain values are 0, no text is accepted, and
    // entryIndex gives -1.
    IPtr<SafeStringListParameter> empty(new SafeStringListParameter(nullptr, 5, 0), false);
    EXPECT_EQ(empty->getEntryCount(), 0);
    TextProbe probe;
    empty->toString(0.5, probe.get());
    EXPECT_EQ(probe.str(), "");
    EXPECT_TRUE(probe.guardIntact());
    EXPECT_EQ(empty->toPlain(0.5), 0.0);
    EXPECT_EQ(empty->toNormalized(3.0), 0.0);
    ParamValue value = 0.123;
    EXPECT_FALSE(empty->fromString(STR16(""), value));
    EXPECT_EQ(empty->entryIndex(0.5), -1);
}

} // namespace
