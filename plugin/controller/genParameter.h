#pragma once
// The continuous settings with a unit or a note value. The host, the state and
// the banks hold only the normalized value; the texts convert it through the
// module's range table with the parameter ID as the row, so they show the same
// plain value the processor's engine derives.
#include "SafeParameters.h"

#include <cstddef>

namespace MyCompanyName {

// Value texts are built in a buffer of this many bytes, terminator included.
constexpr std::size_t kValueTextSize = 32;

// Writes a zero-terminated ASCII text of at most kValueTextSize - 1 characters
// into `text`, or writes nothing (the text stays empty).
using ValueFormatter = void (*)(char* text, Steinberg::int32 row, float normalized);
// Plain value to normalized value of the row.
using ValueParser = float (*)(float plain, Steinberg::int32 row);

class genParameter : public SafeParameter
{
public:
    // Step count 0, unit 0, no units text; the title is widened byte by byte
    // (at most 127 characters). Starts at, and reports as its default, the
    // row's normalized default limited to 0..1.
    genParameter(Steinberg::int32 flags, Steinberg::Vst::ParamID tag, const char* title, ValueFormatter formatter);
    ~genParameter() override;

    // The text of any normalized value, not only the current one.
    void toString(Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) const override;

    // Reads the first number in the text (see scanNumber) as a plain value and
    // converts it through the parser. The result is not limited to 0..1
    // (setNormalized does that); a value so far beyond an end that the result
    // is not finite gives that end, 0 or 1. A text without a number, or whose
    // number is NaN, is refused and the out-value left alone.
    bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) const override;

    Steinberg::int32 getTableIndex() const { return tableIndex; }
    ValueFormatter getFormatter() const { return formatter; }
    ValueParser getParser() const { return parser; }

    OBJ_METHODS(genParameter, SafeParameter)

protected:
    Steinberg::int32 tableIndex;
    ValueFormatter formatter;
    ValueParser parser;
};

// The value formatters. Each writes nothing for a row outside the range table.
void formatCount(char* text, Steinberg::int32 row, float normalized);        // "%.0f"
void formatDecibels(char* text, Steinberg::int32 row, float normalized);     // "%0.1f dB"
void formatHertz(char* text, Steinberg::int32 row, float normalized);        // "%0.2f Hz"
void formatSeconds(char* text, Steinberg::int32 row, float normalized);      // "%.2f s"
// "off" at normalized 0; otherwise "%.0f ms" from 99.95, "%.1f ms" from 9.995, else "%.2f ms".
void formatMilliseconds(char* text, Steinberg::int32 row, float normalized);
void formatLoCut(char* text, Steinberg::int32 row, float normalized);        // "off" at 0, else "%0.f Hz"
void formatHiCut(char* text, Steinberg::int32 row, float normalized);        // "off" at 1, else "%0.f Hz"
// The note name of the truncated plain index; nothing outside the table.
void formatLfoNote(char* text, Steinberg::int32 row, float normalized);
void formatDelayNote(char* text, Steinberg::int32 row, float normalized);
void formatScrollNote(char* text, Steinberg::int32 row, float normalized);

// The parser of every genParameter: the range table's normalized value of the
// plain value; 0 for a row outside the table.
float parsePlain(float plain, Steinberg::int32 row);

} // namespace MyCompanyName
