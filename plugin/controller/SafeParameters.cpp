/*
 * Implements locale-free number reading and printing, plus two parameter classes that bound their
 * values and texts. Host text goes through scanNumber, which narrows it to ASCII and turns its
 * first comma into a point. readNumber then works out the number's extent itself, hands only that
 * range to from_chars, and asks magnitudeAtLeastOne which way an out-of-range result went.
 * printFixed and widenText produce the texts SafeParameter shows. SafeStringListParameter keeps
 * its own malloc'd entries and maps each value to an entry through entryIndex, which toString and
 * toPlain both rely on.
 */
#include "SafeParameters.h"

#include "SafeCast.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

namespace MyCompanyName {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr std::size_t kString128Chars = 127; // String128 less its terminator

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True when `text` starts with `word` (lower case) in any letter case.
bool startsWithWord(const char* text, const char* word)
{
    // A mismatch ends the loop, so a shorter text fails at its terminator and is never read past
    // it.
    for (; *word; ++text, ++word) {
        char c = *text;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != *word)
            return false;
    }
    return true;
}

// For a decimal text that from_chars found out of range: true when it is too
// large (its leading digit stands at 10^0 or above), false when it is too small.
bool magnitudeAtLeastOne(const char* first, const char* last)
{
    // Capping the exponent keeps the sum below from overflowing; 10^9 is already far beyond any
    // double's range.
    constexpr long long kCap = 1000000000LL;
    long long digits = 0;
    long long pointAt = -1;
    long long firstNonZero = -1;
    const char* p = first;
    // digits counts digits only, pointAt records how many came before the point, and firstNonZero
    // records the index of the first nonzero digit.
    for (; p != last && (isDigit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            pointAt = digits;
            continue;
        }
        if (*p != '0' && firstNonZero < 0)
            firstNonZero = digits;
        ++digits;
    }
    if (pointAt < 0)
        pointAt = digits;
    long long exponent = 0;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p != last && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        for (; p != last && isDigit(*p); ++p)
            exponent = std::min(kCap, exponent * 10 + (*p - '0'));
        if (negative)
            exponent = -exponent;
    }
    // A text made only of zeros is treated as too small.
    if (firstNonZero < 0)
        return false;
    // The leading digit stands at 10^(pointAt - firstNonZero - 1 + exponent). For "0.00012e-400",
    // pointAt is 1, firstNonZero 4 and exponent -400, so the sum is -403 and the text is too
    // small. For "5e400" the sum is 1 - 0 + 400 = 401, so it is too large.
    return pointAt - firstNonZero + exponent > 0;
}

// Compares at most the String128 a host hands over, whose terminator may be missing.
bool equalText(const TChar* a, const TChar* b)
{
    // Stops at the first difference or at the shared terminator; after kScanLimit equal units the
    // texts count as equal.
    for (std::size_t n = 0; n < kScanLimit; ++n, ++a, ++b)
        if (*a != *b || *a == 0)
            return *a == *b;
    return true;
}

void copyText(const TChar* text, String128 out)
{
    std::size_t n = 0;
    // At most 127 units are copied, so out always keeps room for its terminator, and a null text
    // gives an empty one.
    if (text)
        for (; n < kString128Chars && text[n]; ++n)
            out[n] = text[n];
    out[n] = 0;
}

// A malloc'd copy (the base class frees its entries with free), at most one
// String128 long.
TChar* duplicateText(const TChar* text)
{
    std::size_t n = 0;
    while (n < kString128Chars && text[n])
        ++n;
    auto* copy = static_cast<TChar*>(std::malloc((n + 1) * sizeof(TChar)));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, n * sizeof(TChar));
    copy[n] = 0;
    return copy;
}

} // namespace

ParamValue limitNormalized(ParamValue value)
{
    if (!(value > 0.0))
        return 0.0; // NaN included
    return value > 1.0 ? 1.0 : value;
}

float narrowToFloat(double value)
{
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax || value < -kMax) {
        // Past the largest float, but still rounding down to it when within half an ulp.
        const float rounded = std::nextafter(std::numeric_limits<float>::max(), 0.0f);
        const double halfUlp = (static_cast<double>(std::numeric_limits<float>::max()) - rounded) / 2.0;
        // A value below FLT_MAX plus half its spacing to the next lower float rounds to FLT_MAX,
        // as a nearest-rounding cast would; from that point on the result is infinity.
        if (std::fabs(value) < kMax + halfUlp)
            return value > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    // NaN fails both comparisons above and reaches this cast, so it stays NaN.
    return static_cast<float>(value);
}

std::size_t readNumber(const char* text, double& value)
{
    if (!text)
        return 0;
    const char* p = text;
    while (isSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';

    double magnitude = 0.0;
    if (startsWithWord(p, "inf")) {
        p += 3;
        // "infin" reads only "inf" and stops after three characters, because the longer word must
        // match whole.
        if (startsWithWord(p, "inity"))
            p += 5;
        magnitude = std::numeric_limits<double>::infinity();
    } else if (startsWithWord(p, "nan")) {
        p += 3;
        magnitude = std::numeric_limits<double>::quiet_NaN();
    } else {
        const char* mantissa = p;
        bool anyDigit = false;
        // Takes digits before and after an optional point; a lone "." has no digit and yields 0.
        for (; isDigit(*p); ++p)
            anyDigit = true;
        if (*p == '.')
            for (++p; isDigit(*p); ++p)
                anyDigit = true;
        if (!anyDigit)
            return 0;
        // An exponent counts only with at least one digit: "1e" and "1e+" read 1.
        if (*p == 'e' || *p == 'E') {
            const char* q = p + 1;
            if (*q == '+' || *q == '-')
                ++q;
            if (isDigit(*q)) {
                while (isDigit(*q))
                    ++q;
                p = q;
            }
        }
        // from_chars sees only the unsigned extent found above, so it reads exactly these
        // characters. For example, " -2.5e3x" stops at the x, giving -2500 and a length of 7.
        const std::from_chars_result r = std::from_chars(mantissa, p, magnitude, std::chars_format::general);
        // Out of range here means overflow or underflow, and the helper picks infinity or 0 before
        // the sign is applied.
        if (r.ec == std::errc::result_out_of_range)
            magnitude = magnitudeAtLeastOne(mantissa, p) ? std::numeric_limits<double>::infinity() : 0.0;
        else if (r.ec != std::errc())
            return 0;
    }
    value = negative ? -magnitude : magnitude;
    // The length is counted from the original start, so it includes the leading spaces and the
    // sign.
    return static_cast<std::size_t>(p - text);
}

bool scanNumber(const TChar* text, double& value, bool scanToEnd)
{
    if (!text || !text[0])
        return false;
    char narrow[kScanLimit + 1];
    std::size_t n = 0;
    bool commaDone = false;
    for (; n < kScanLimit && text[n]; ++n) {
        const TChar c = text[n];
        // Only the first comma becomes a point, so "1,234,5" becomes "1.234,5" and reads 1.234.
        if (c == u',' && !commaDone) {
            narrow[n] = '.';
            commaDone = true;
        } else {
            // Non-ASCII units become '?', which readNumber never takes as part of a number.
            narrow[n] = c < 0x80 ? static_cast<char>(c) : '?';
        }
    }
    narrow[n] = 0;
    // With scanToEnd every start position is tried in turn, so "x2" fails at 0 and reads 2 at
    // position 1.
    for (std::size_t pos = 0; pos < n; ++pos) {
        if (readNumber(narrow + pos, value) > 0)
            return true;
        if (!scanToEnd)
            break;
    }
    return false;
}

std::size_t printFixed(char* out, std::size_t size, double value, int precision, const char* suffix)
{
    if (!out || size == 0)
        return 0;
    precision = std::clamp(precision, 0, 40);
    // Room for any double in fixed notation (309 digits, sign, point, 40 decimals) plus a suffix.
    char text[400];
    std::size_t length = 0;
    // One byte is held back; if to_chars fails, length stays 0 and only the suffix is written.
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::fixed, precision);
    if (r.ec == std::errc())
        length = static_cast<std::size_t>(r.ptr - text);
    if (suffix)
        for (; *suffix && length < sizeof(text) - 1; ++suffix)
            text[length++] = *suffix;
    // The text is cut to size - 1 characters, so size 4 with "12.50" writes "12." and returns 3.
    const std::size_t n = std::min(length, size - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
    return n;
}

void widenText(const char* text, TChar* out, std::size_t size)
{
    if (!out || size == 0)
        return;
    std::size_t n = 0;
    if (text)
        for (; n + 1 < size && text[n]; ++n)
            out[n] = static_cast<TChar>(static_cast<unsigned char>(text[n]));
    out[n] = 0;
}

// --- SafeParameter ------------------------------------------------------

SafeParameter::SafeParameter(const TChar* title, ParamID tag, const TChar* units, ParamValue defaultValueNormalized,
                             int32 stepCount, int32 flags, UnitID unitID)
    : Parameter(title ? title : STR16(""), tag, units, limitNormalized(defaultValueNormalized), stepCount, flags, unitID)
{
}

// The value is limited before the base class compares and stores it, so the returned change flag
// refers to the limited value.
bool SafeParameter::setNormalized(ParamValue value) { return Parameter::setNormalized(limitNormalized(value)); }

void SafeParameter::toString(ParamValue valueNormalized, String128 string) const
{
    if (!string)
        return;
    // A switch shows On only above 0.5, so exactly 0.5 reads Off.
    if (info.stepCount == 1) {
        widenText(valueNormalized > 0.5 ? "On" : "Off", string, 128);
        return;
    }
    // precision is the base class's field, limited here to 0 through 16 decimals.
    const int digits = std::clamp(precision, 0, 16);
    char text[400];
    std::size_t length = printFixed(text, sizeof(text), valueNormalized, digits);
    // A fixed-form text longer than 127 characters would not fit a String128; 1e200, for example,
    // needs 201 digits.
    if (length > kString128Chars) {
        // Far outside 0..1: the exponent form keeps the magnitude readable.
        const std::to_chars_result r =
            std::to_chars(text, text + sizeof(text) - 1, valueNormalized, std::chars_format::scientific, digits);
        length = r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - text) : 0;
        text[length] = 0;
    }
    widenText(text, string, 128);
}

bool SafeParameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
    if (!string)
        return false;
    if (info.stepCount == 1) {
        // On and Off are compared exactly, case included, and any other text falls through to the
        // number reader.
        if (equalText(string, STR16("On"))) {
            valueNormalized = 1.0;
            return true;
        }
        if (equalText(string, STR16("Off"))) {
            valueNormalized = 0.0;
            return true;
        }
    }
    double number = 0.0;
    // Only a number at the very start counts, so "x2" is refused here.
    if (!scanNumber(string, number, false) || std::isnan(number))
        return false;
    // An infinity is beyond an end: that end.
    if (std::isinf(number))
        number = number > 0.0 ? 1.0 : 0.0;
    valueNormalized = number;
    return true;
}

// --- SafeStringListParameter -------------------------------------------

SafeStringListParameter::SafeStringListParameter(const TChar* title, ParamID tag, int32 flags)
    : StringListParameter(title ? title : STR16(""), tag, nullptr, flags, kRootUnitId, nullptr)
{
}

void SafeStringListParameter::appendString(const String128 string)
{
    if (!string)
        return;
    // The copy is made before anything changes; if push_back throws, the copy is freed and the
    // step count is left alone.
    TChar* copy = duplicateText(string);
    if (!copy)
        return;
    try {
        strings.push_back(copy);
    } catch (const std::bad_alloc&) {
        std::free(copy);
        return;
    }
    // The step count grows only after the entry is stored, so it keeps pace with strings.
    ++info.stepCount;
}

bool SafeStringListParameter::replaceString(int32 index, const String128 string)
{
    if (!string || index < 0 || index >= getEntryCount())
        return false;
    TChar* copy = duplicateText(string);
    if (!copy)
        return false;
    // The new copy already exists at this point, so a failed allocation above leaves the old entry
    // in place.
    std::free(strings[static_cast<std::size_t>(index)]);
    strings[static_cast<std::size_t>(index)] = copy;
    return true;
}

bool SafeStringListParameter::setNormalized(ParamValue value)
{
    return Parameter::setNormalized(limitNormalized(value));
}

int32 SafeStringListParameter::getEntryCount() const { return static_cast<int32>(strings.size()); }

int32 SafeStringListParameter::entryIndex(ParamValue valueNormalized) const
{
    const int32 count = getEntryCount();
    if (count == 0)
        return -1;
    // A negative step count is treated as 0, which maps every value to entry 0.
    const int32 steps = std::max<int32>(info.stepCount, 0);
    int32 index = 0;
    if (valueNormalized >= 1.0)
        index = steps;
    else if (valueNormalized > 0.0) // NaN and values at or below 0 keep entry 0
        index = std::min(steps, hv::truncToInt(valueNormalized * (static_cast<double>(steps) + 1.0)));
    // Capped at the last entry in case the step count and the list size differ.
    return std::min(index, count - 1);
}

void SafeStringListParameter::toString(ParamValue valueNormalized, String128 string) const
{
    if (!string)
        return;
    const int32 index = entryIndex(valueNormalized);
    // An empty list writes an empty text.
    copyText(index < 0 ? nullptr : strings[static_cast<std::size_t>(index)], string);
}

bool SafeStringListParameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
    if (!string)
        return false;
    for (int32 i = 0; i < getEntryCount(); ++i) {
        const TChar* entry = strings[static_cast<std::size_t>(i)];
        // Null entries are skipped, and the first exact match wins, so a duplicated name selects
        // its lower index.
        if (entry && equalText(entry, string)) {
            valueNormalized = toNormalized(i);
            return true;
        }
    }
    return false;
}

ParamValue SafeStringListParameter::toPlain(ParamValue valueNormalized) const
{
    // An empty list's -1 becomes entry 0.
    return std::max<int32>(entryIndex(valueNormalized), 0);
}

ParamValue SafeStringListParameter::toNormalized(ParamValue plainValue) const
{
    if (info.stepCount <= 0 || !std::isfinite(plainValue))
        return 0.0;
    // With 3 entries, plain 1 gives 1 / 2 = 0.5, which entryIndex maps back to trunc(1.5) = 1.
    return plainValue / info.stepCount;
}

} // namespace MyCompanyName
