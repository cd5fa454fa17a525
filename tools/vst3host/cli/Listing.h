#pragma once
// What vst3host prints about the plug-in and what the host saw of it.
#include "Player.h"
#include "PluginHost.h"

namespace hv::host::cli {

// The module, its factory, its classes and the instance made.
void printClasses(PluginHost& host);
// The controller's parameters with their values as text.
void printParameters(PluginHost& host);
// A finished render: its length and peaks, what the controller asked of the host.
void printRenderSummary(PluginHost& host, const RenderReport& report, double sampleRate, int block,
                        bool withSideChain);
// Each edit, restart request and latency change, with its time.
void printHostLog(PluginHost& host, double rate);

} // namespace hv::host::cli
