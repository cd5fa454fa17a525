#include "WaveformParameter.h"

#include "WaveformNames.h"

#include <cstring>

namespace MyCompanyName {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

bool isSeparatorName(const char* name) { return std::strcmp(name, "-") == 0; }

} // namespace

WaveformParameter::WaveformParameter(const TChar* title, ParamID tag, int32 flags)
: SafeStringListParameter(title, tag, flags)
{
}

int32 WaveformParameter::playedEntry(ParamValue valueNormalized) const
{
    int32 entry = entryIndex(valueNormalized);
    // The list is WaveformNames; entry 0 is no separator.
    while (entry > 0 && entry < kWaveformEntryCount && isSeparatorName(WaveformNames[entry]))
        --entry;
    return entry;
}

bool WaveformParameter::setNormalized(ParamValue value)
{
    const ParamValue limited = limitNormalized(value);
    const int32 entry = entryIndex(limited);
    const int32 played = playedEntry(limited);
    return SafeStringListParameter::setNormalized(played == entry ? limited : toNormalized(played));
}

void WaveformParameter::toString(ParamValue valueNormalized, String128 string) const
{
    const int32 played = playedEntry(limitNormalized(valueNormalized));
    SafeStringListParameter::toString(played < 0 ? valueNormalized : toNormalized(played), string);
}

bool WaveformParameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
    ParamValue value = 0.0;
    if (!SafeStringListParameter::fromString(string, value) || playedEntry(value) != entryIndex(value))
        return false;
    valueNormalized = value;
    return true;
}

} // namespace MyCompanyName
