#include "Settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace hv::host::cli {

using Steinberg::Vst::ParamID;

namespace {

std::string numberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void warnOfLimit(PluginHost& host, ParamID id, double used, const std::string& where, const std::string& given)
{
    const std::string text = host.valueText(id, used);
    std::fprintf(stderr, "vst3host: warning: %s%s: %s is out of range; using %s%s\n", parameterName(host, id).c_str(),
                 where.c_str(), given.c_str(), numberText(used).c_str(),
                 text.empty() ? "" : (", \"" + text + "\"").c_str());
}

// A parameter holds 0..1; a value beyond is used at the nearer end, and the
// user hears which value that is.
double limited(PluginHost& host, ParamID id, double value, const std::string& where, const std::string& given)
{
    const double used = std::clamp(value, 0.0, 1.0);
    if (used != value)
        warnOfLimit(host, id, used, where, given);
    return used;
}

// The number a text begins with, and its digits after the point.
bool leadingNumber(const std::string& text, double& value, int& decimals)
{
    const char* start = text.c_str();
    char* end = nullptr;
    value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value))
        return false;
    const char* point = std::find(start, static_cast<const char*>(end), '.');
    decimals = point == end ? 0 : static_cast<int>(end - point - 1);
    return true;
}

std::string folded(const std::string& text)
{
    std::string out;
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Whether a value text the controller turned into an end of the range (0 or
// 1) lies beyond that end: a controller hands the host only values within
// 0..1, so past an end it says the end. Beyond means past the end's own
// number (or, for an end with a word such as "off", past the value just
// inside it, unless it is 0: a cut or a delay of 0 is off) by more than its
// text's precision, away from the middle.
bool liesBeyondEnd(PluginHost& host, ParamID id, double end, const std::string& typed)
{
    constexpr double kJustInside = 1e-6;
    const std::string endText = host.valueText(id, end);
    double number = 0.0, edge = 0.0, middle = 0.0;
    int decimals = 0, ignored = 0;
    if (folded(typed) == folded(endText) || !leadingNumber(typed, number, ignored)
        || !leadingNumber(host.valueText(id, 0.5), middle, ignored))
        return false;
    if (!leadingNumber(endText, edge, decimals)
        && (number == 0.0
            || !leadingNumber(host.valueText(id, end == 0.0 ? kJustInside : 1.0 - kJustInside), edge, decimals)))
        return false;
    const double precision = 0.5 * std::pow(10.0, -decimals);
    return edge > middle ? number > edge + precision : number < edge - precision;
}

} // namespace

std::string parameterName(PluginHost& host, ParamID id)
{
    const std::string number = std::to_string(id);
    for (const ParameterRecord& record : host.parameters())
        if (record.info.id == id && !record.title.empty())
            return "\"" + record.title + "\" (" + number + ")";
    return number;
}

bool findParameter(PluginHost& host, const std::string& key, bool unlisted, ParamID& id, std::string& error)
{
    if (host.findParameter(key, id) && (unlisted || host.isParameter(id)))
        return true;
    error = "no parameter \"" + key + "\"";
    return false;
}

bool applyStartValues(PluginHost& host, const Arguments& a, std::string& error)
{
    for (const StartValue& s : a.starts) {
        ParamID id = 0;
        if (!findParameter(host, s.key, a.unlisted, id, error))
            return false;
        double value = 0.0;
        if (s.asText ? !host.valueOfText(id, s.value, value) : !toDouble(s.value, value)) {
            error = "\"" + s.value + "\" is no value for " + parameterName(host, id);
            return false;
        }
        if (!s.asText)
            value = limited(host, id, value, "", s.value);
        else if ((value == 0.0 || value == 1.0) && liesBeyondEnd(host, id, value, s.value))
            warnOfLimit(host, id, value, "", "\"" + s.value + "\"");
        host.setParameter(id, value);
    }
    return true;
}

bool resolveAutomation(PluginHost& host, const Arguments& a, std::vector<AutomationPoint>& points, std::string& error)
{
    for (const PendingPoint& p : a.points) {
        ParamID id = 0;
        if (!findParameter(host, p.key, a.unlisted, id, error))
            return false;
        const std::string where = " at " + numberText(p.seconds) + " s";
        points.push_back({p.seconds, id, limited(host, id, p.value, where, numberText(p.value))});
    }
    return true;
}

} // namespace hv::host::cli
