#include "genParameter.h"

#include "NoteTables.h"
#include "SafeCast.h"
#include "SharedRangeTable.h"

#include <cmath>
#include <cstring>

namespace MyCompanyName {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

bool isTableRow(int32 row) { return row >= 0 && row < hv::ParamRangeTable::kRows; }

// True when the plain value lies nearer the row's maximum than its minimum.
bool isAboveMiddle(float plain, int32 row)
{
    if (!isTableRow(row))
        return false;
    const float minimum = sharedRangeTable.minimums[row];
    const float maximum = sharedRangeTable.maximums[row];
    const bool rising = maximum >= minimum;
    return (plain > minimum * 0.5f + maximum * 0.5f) == rising;
}

void writeText(char* text, const char* value)
{
    const std::size_t n = strnlen(value, kValueTextSize - 1);
    std::memcpy(text, value, n);
    text[n] = 0;
}

void writePlain(char* text, int32 row, float normalized, int precision, const char* suffix)
{
    if (!isTableRow(row))
        return;
    const float plain = sharedRangeTable.toPlain(row, normalized);
    printFixed(text, kValueTextSize, static_cast<double>(plain), precision, suffix);
}

void writeNoteName(char* text, int32 row, float normalized, const char* const* names, int32 count)
{
    if (!isTableRow(row))
        return;
    const float plain = sharedRangeTable.toPlain(row, normalized);
    // Truncation toward zero lands inside the table only for plain in (-1, count).
    if (!(plain > -1.0f && plain < static_cast<float>(count)))
        return;
    writeText(text, names[hv::truncToInt(plain)]);
}

} // namespace

genParameter::genParameter(int32 flags, ParamID tag, const char* title, ValueFormatter formatter)
    : SafeParameter(STR16(""), tag, nullptr, 0.0, 0, flags, kRootUnitId),
      tableIndex(static_cast<int32>(tag)),
      formatter(formatter),
      parser(parsePlain)
{
    widenText(title, info.title, 128);
    const float start = isTableRow(tableIndex) ? sharedRangeTable.toNormalizedAt(tableIndex, sharedRangeTable.defaults)
                                               : 0.0f;
    setNormalized(start);
    info.defaultNormalizedValue = getNormalized();
}

genParameter::~genParameter() = default;

void genParameter::toString(ParamValue valueNormalized, String128 string) const
{
    if (!string)
        return;
    char text[kValueTextSize] = {};
    if (formatter)
        formatter(text, tableIndex, narrowToFloat(valueNormalized));
    text[kValueTextSize - 1] = 0;
    widenText(text, string, 128);
}

bool genParameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
    double number = 0.0;
    if (!parser || !scanNumber(string, number, true) || std::isnan(number))
        return false;
    const float plain = narrowToFloat(number);
    const float normalized = parser(plain, tableIndex);
    // Out of range is fine (setNormalized limits it), but NaN or an infinity
    // must never reach the host. The curve has no finite value only for a
    // plain value far beyond an end (an infinity, or below a logarithm's
    // pole), so that end it is.
    if (std::isfinite(normalized))
        valueNormalized = static_cast<double>(normalized);
    else
        valueNormalized = isAboveMiddle(plain, tableIndex) ? 1.0 : 0.0;
    return true;
}

void formatCount(char* text, int32 row, float normalized) { writePlain(text, row, normalized, 0, ""); }

void formatDecibels(char* text, int32 row, float normalized) { writePlain(text, row, normalized, 1, " dB"); }

void formatHertz(char* text, int32 row, float normalized) { writePlain(text, row, normalized, 2, " Hz"); }

void formatSeconds(char* text, int32 row, float normalized) { writePlain(text, row, normalized, 2, " s"); }

void formatMilliseconds(char* text, int32 row, float normalized)
{
    if (!isTableRow(row))
        return;
    if (normalized == 0.0f) {
        writeText(text, "off");
        return;
    }
    // Each threshold sits where the finer format would round up into one more digit.
    const float plain = sharedRangeTable.toPlain(row, normalized);
    const int precision = plain >= 99.95f ? 0 : plain >= 9.995f ? 1 : 2;
    printFixed(text, kValueTextSize, static_cast<double>(plain), precision, " ms");
}

void formatLoCut(char* text, int32 row, float normalized)
{
    if (!isTableRow(row))
        return;
    if (normalized == 0.0f) // the processor switches the lo-cut on only above 0
        writeText(text, "off");
    else
        writePlain(text, row, normalized, 0, " Hz");
}

void formatHiCut(char* text, int32 row, float normalized)
{
    if (!isTableRow(row))
        return;
    if (normalized == 1.0f) // and the hi-cut only below 1
        writeText(text, "off");
    else
        writePlain(text, row, normalized, 0, " Hz");
}

void formatLfoNote(char* text, int32 row, float normalized)
{
    writeNoteName(text, row, normalized, hv::LfoNoteNames, hv::kLfoNoteCount);
}

void formatDelayNote(char* text, int32 row, float normalized)
{
    writeNoteName(text, row, normalized, hv::DelayNoteNames, hv::kDelayNoteCount);
}

void formatScrollNote(char* text, int32 row, float normalized)
{
    writeNoteName(text, row, normalized, hv::ScrollNoteNames, hv::kScrollNoteCount);
}

float parsePlain(float plain, int32 row)
{
    if (!isTableRow(row))
        return 0.0f;
    return sharedRangeTable.toNormalized(row, plain);
}

} // namespace MyCompanyName
