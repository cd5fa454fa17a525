#include "WaveformParameter.h"

#include "WaveformList.h"

namespace MyCompanyName {

using namespace Steinberg;
using namespace Steinberg::Vst;

WaveformParameter::WaveformParameter(const TChar* title, ParamID tag, int32 flags)
: SafeStringListParameter(title, tag, flags)
{
}

int32 WaveformParameter::playedEntry(ParamValue valueNormalized) const
{
    // The processor hears the value in single precision.
    const float v = narrowToFloat(limitNormalized(valueNormalized));
    return hv::waveformEntryOfType(hv::waveformTypeOfEntry(hv::waveformEntry(v)));
}

bool WaveformParameter::setNormalized(ParamValue value)
{
    // A value whose list entry is not the one played (a separator, or a value
    // at an entry's edge that single precision reads as the entry before)
    // becomes the played entry's own value, which both read alike.
    const ParamValue limited = limitNormalized(value);
    const int32 played = playedEntry(limited);
    return SafeStringListParameter::setNormalized(entryIndex(limited) == played ? limited : toNormalized(played));
}

} // namespace MyCompanyName
