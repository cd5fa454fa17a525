// Texts a user types for any parameter (getParamValueByString, through each
// parameter's parser), and value texts for any normalized value
// (getParamStringByValue). A value handed back is finite and in 0..1; a typed
// number beyond either end of a parameter gives that end; "nan" is refused.
#include "FuzzCheck.h"
#include "FuzzController.h"
#include "FuzzInput.h"
#include "FuzzTargets.h"
#include "SharedRangeTable.h"
#include "genParameter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace hv::fuzz {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

struct Typed {
    tresult result;
    ParamValue value;
};

Typed type(FuzzController& c, ParamID id, std::u16string text)
{
    text.resize(std::min<std::size_t>(text.size(), 127));
    String128 buffer{};
    std::copy(text.begin(), text.end(), buffer);
    Typed t{kResultFalse, -12345.0};
    t.result = c.controller().getParamValueByString(id, buffer, t.value);
    if (t.result == kResultOk)
        HV_FUZZ_CHECK(t.value >= 0.0 && t.value <= 1.0,
                      "typing on parameter " << id << " gives the normalized value " << t.value);
    return t;
}

std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string formatted(const char* format, double x, const char* suffix)
{
    char text[96];
    std::snprintf(text, sizeof text, format, x);
    return std::string(text) + suffix;
}

// The plain range a typed number is read in: the range table's row for the
// parameters with a unit, the normalized value itself for the others.
void plainRange(FuzzController& c, ParamID id, double& low, double& high)
{
    low = 0.0;
    high = 1.0;
    if (auto* p = dynamic_cast<MyCompanyName::genParameter*>(c.controller().getParameterObject(id))) {
        const int32 row = p->getTableIndex();
        if (row >= 0 && row < hv::ParamRangeTable::kRows) {
            low = MyCompanyName::sharedRangeTable.minimums[row];
            high = MyCompanyName::sharedRangeTable.maximums[row];
        }
    }
}

void typedNumber(FuzzController& c, ParamID id, double x, FuzzInput& in)
{
    static const char* const kFormats[] = {"%.17g", "%g", "%.3f", "%e", "%.1f"};
    static const char* const kSuffixes[] = {"", " dB", " Hz", " ms", " s", "%"};
    const char* format = kFormats[in.below(5)];
    const char* suffix = kSuffixes[in.below(6)];
    // What is typed is at most 127 units; the number is the one those say.
    const std::string text = formatted(format, x, suffix).substr(0, 127);
    const double said = std::strtod(text.c_str(), nullptr);
    const Typed t = type(c, id, widen(text));
    if (std::isnan(said)) {
        HV_FUZZ_CHECK(t.result != kResultOk, "\"" << text << "\" accepted on parameter " << id);
        return;
    }
    double low = 0.0, high = 1.0;
    plainRange(c, id, low, high);
    // Only where the ends themselves are numbers this parameter takes.
    const Typed top = type(c, id, widen(formatted("%.17g", high, suffix)));
    const Typed bottom = type(c, id, widen(formatted("%.17g", low, suffix)));
    if (top.result != kResultOk || bottom.result != kResultOk)
        return;
    if (said >= high)
        HV_FUZZ_CHECK(t.result == kResultOk && t.value == top.value,
                      "\"" << text << "\" on parameter " << id << " gives " << t.value << ", the top end is "
                           << top.value);
    if (said <= low)
        HV_FUZZ_CHECK(t.result == kResultOk && t.value == bottom.value,
                      "\"" << text << "\" on parameter " << id << " gives " << t.value << ", the bottom end is "
                           << bottom.value);
}

// A host's String128 whose 128 units hold no terminator, in a heap block of
// exactly that size: reading past it is what the sanitizer catches.
void typeUnterminated(FuzzController& c, ParamID id, FuzzInput& in)
{
    auto text = std::make_unique<TChar[]>(128);
    for (int i = 0; i < 128; ++i) {
        const char16_t unit = in.empty() ? u'1' : in.u16();
        text[static_cast<std::size_t>(i)] = unit == 0 ? u' ' : unit;
    }
    ParamValue value = -12345.0;
    if (c.controller().getParamValueByString(id, text.get(), value) == kResultOk)
        HV_FUZZ_CHECK(value >= 0.0 && value <= 1.0,
                      "an unterminated text on parameter " << id << " gives the normalized value " << value);
}

void valueText(FuzzController& c, ParamID id, double normalized)
{
    String128 text;
    std::fill(std::begin(text), std::end(text), static_cast<TChar>(0xFFFF));
    if (c.controller().getParamStringByValue(id, normalized, text) != kResultOk)
        return;
    HV_FUZZ_CHECK(std::find(std::begin(text), std::end(text), 0) != std::end(text),
                  "the text of " << normalized << " on parameter " << id << " is not terminated");
}

} // namespace

// Input: steps of a parameter index (2 bytes, into the published list), a
// mode byte and its data:
//   0  a text of UTF-16 code units (2 bytes each) up to a zero unit;
//   1  a number (8 bytes) in one of several formats, with a unit text;
//   2  the value text of a normalized value (8 bytes);
//   mode 255: 128 UTF-16 units without a terminator (zero units become blanks).
int parameterText(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    FuzzController c;
    const auto& ids = c.published();
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        const ParamID id = ids[in.u16() % ids.size()];
        const std::uint8_t mode = in.byte();
        if (mode == 255) {
            typeUnterminated(c, id, in);
            continue;
        }
        switch (mode % 3) {
        case 0: {
            std::u16string text;
            while (!in.empty() && text.size() < 127) {
                const char16_t unit = in.u16();
                if (unit == 0)
                    break;
                text.push_back(unit);
            }
            type(c, id, text);
            break;
        }
        case 1: typedNumber(c, id, in.f64(), in); break;
        default: valueText(c, id, in.f64()); break;
        }
    }
    c.checkWhatTheHostSees();
    return 0;
}

} // namespace hv::fuzz
