#pragma once
// The parameter values vst3host is told to use (--set, --text, --at): found by
// title or ID among the controller's parameters, limited to what a parameter
// holds, and named by title in what it reports.
#include "CommandLine.h"
#include "Player.h"
#include "PluginHost.h"

#include <string>
#include <vector>

namespace hv::host::cli {

// "Depth" (11): a parameter as the user knows it, with its ID; the bare ID
// when the controller lists none of that number.
std::string parameterName(PluginHost& host, Steinberg::Vst::ParamID id);

// The ID of a title or number the controller lists (any number with
// unlisted); false, with the reason, otherwise.
bool findParameter(PluginHost& host, const std::string& key, bool unlisted, Steinberg::Vst::ParamID& id,
                   std::string& error);

// The start values, queued for the processor's next block and set on the
// controller. A value outside 0..1 is limited to it, with a warning.
bool applyStartValues(PluginHost& host, const Arguments& a, std::string& error);

// The automation points by ID, their values limited as the start values are.
bool resolveAutomation(PluginHost& host, const Arguments& a, std::vector<AutomationPoint>& points,
                       std::string& error);

} // namespace hv::host::cli
