#pragma once
// Parameter classes on top of the SDK's that stay well-behaved for any value a
// host or a damaged state hands them: no NaN is stored, nothing throws, no text
// is written past its buffer, and no text depends on the process's C locale.
#include "public.sdk/source/vst/vstparameters.h"

#include <cstddef>

namespace MyCompanyName {

// --- Locale-independent number texts -------------------------------------
// Hosts may set any C locale (a comma locale turns printf's and scanf's
// decimal point into a comma), so these never consult it.

// NaN becomes 0; everything else is limited to 0..1.
Steinberg::Vst::ParamValue limitNormalized(Steinberg::Vst::ParamValue value);

// Double to float without undefined behaviour: beyond the float range gives
// the infinity of that sign, NaN stays NaN.
float narrowToFloat(double value);

// Reads a decimal floating-point number at the start of `text` the way the C
// library's "%lf" reads one in the "C" locale: leading white space, optional
// sign, digits with an optional point, an optional exponent (ignored when it
// has no digits), "inf", "infinity" and "nan" in any case. Returns the number
// of characters that make up the number, 0 when there is none (value unwritten).
std::size_t readNumber(const char* text, double& value);

// The first number in a UTF-16 text. The first comma becomes a decimal point,
// so "2,5" reads 2.5. With scanToEnd a number is tried at every position in
// turn and the first one wins ("x2" reads 2, "1/8" reads 1); without it only
// at the start. Characters outside ASCII never belong to a number. Only the
// first kScanLimit characters are read: a host's text is a String128, and one
// without its terminator must not be read beyond it.
constexpr std::size_t kScanLimit = 128;
bool scanNumber(const Steinberg::Vst::TChar* text, double& value, bool scanToEnd);

// printf("%.<precision>f<suffix>") in the "C" locale (round-half-even on the
// binary value, "-0.0" for small negatives, "inf", "nan"), cut to fit
// `size` - 1 characters plus the terminator. Returns the length written.
// A size of 0 writes nothing.
std::size_t printFixed(char* out, std::size_t size, double value, int precision, const char* suffix = "");

// Widens 8-bit text into UTF-16 one byte per unit, stopping at the terminator
// or after size - 1 units; always terminates when size > 0. Null reads as "".
void widenText(const char* text, Steinberg::Vst::TChar* out, std::size_t size);

// --- Parameter classes -----------------------------------------------------

// The SDK's plain parameter with a clean value and bounded, locale-free texts:
// "On"/"Off" for a switch (step count 1), otherwise the value with
// getPrecision() decimals (four by default).
class SafeParameter : public Steinberg::Vst::Parameter
{
public:
    SafeParameter(const Steinberg::Vst::TChar* title, Steinberg::Vst::ParamID tag, const Steinberg::Vst::TChar* units,
                  Steinberg::Vst::ParamValue defaultValueNormalized, Steinberg::int32 stepCount,
                  Steinberg::int32 flags, Steinberg::Vst::UnitID unitID = Steinberg::Vst::kRootUnitId);

    // NaN becomes 0 and the value is limited to 0..1; true when it changed.
    bool setNormalized(Steinberg::Vst::ParamValue value) override;

    void toString(Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) const override;

    // Reads the number at the start of the text (a comma serves as the
    // decimal point); a switch also takes "On" and "Off". An infinity gives
    // the end it lies beyond, 0 or 1. A text without a number, or "nan", is
    // refused.
    bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) const override;

    OBJ_METHODS(SafeParameter, Parameter)
};

// The SDK's list parameter without its throwing paths: any normalized value
// names an entry (NaN or below 0 the first, above 1 the last), an index out of
// range is refused, and typed text selects only an entry of exactly that name.
class SafeStringListParameter : public Steinberg::Vst::StringListParameter
{
public:
    SafeStringListParameter(const Steinberg::Vst::TChar* title, Steinberg::Vst::ParamID tag, Steinberg::int32 flags);

    // Null is ignored; a failed allocation leaves the list as it was.
    void appendString(const Steinberg::Vst::String128 string) override;
    bool replaceString(Steinberg::int32 index, const Steinberg::Vst::String128 string) override;

    bool setNormalized(Steinberg::Vst::ParamValue value) override;
    void toString(Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) const override;
    bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) const override;

    // The entry index of a normalized value, as a double.
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue valueNormalized) const override;
    // index / step count; a value that is not finite gives 0.
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plainValue) const override;

    Steinberg::int32 getEntryCount() const;
    // min(step count, trunc(v * (step count + 1))) inside the list; -1 for an empty list.
    Steinberg::int32 entryIndex(Steinberg::Vst::ParamValue valueNormalized) const;

    OBJ_METHODS(SafeStringListParameter, StringListParameter)
};

} // namespace MyCompanyName
