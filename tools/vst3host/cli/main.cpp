// vst3host: loads a VST 3 bundle as a Linux host does, prints what it offers
// and renders audio through it with parameter values and automation.
#include "CommandLine.h"
#include "Editor.h"
#include "Inputs.h"
#include "Listing.h"
#include "Player.h"
#include "PluginHost.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace hv::host;
using hv::host::cli::Arguments;

int fail(const std::string& error)
{
    std::fprintf(stderr, "vst3host: %s\n", error.c_str());
    return 1;
}

std::unique_ptr<PluginHost> openPlugin(const Arguments& a, std::string& error)
{
    std::unique_ptr<PluginHost> host =
        PluginHost::open(a.bundle, error, a.ardourLike ? HostMode::ArdourLike : HostMode::Standard);
    if (!host)
        return nullptr;
    host->reactivateInsideRestart(a.reactivateInRestart);
    if (!a.quiet)
        cli::printClasses(*host);
    return host;
}

bool loadState(PluginHost& host, const Arguments& a, std::string& error)
{
    if (a.loadState.empty())
        return true;
    if (!host.loadPreset(a.loadState, error))
        return false;
    if (!a.quiet)
        std::printf("loaded    %s\n", a.loadState.c_str());
    return true;
}

bool applyStartValues(PluginHost& host, const Arguments& a, std::string& error)
{
    for (const cli::StartValue& s : a.starts) {
        Steinberg::Vst::ParamID id = 0;
        if (!host.findParameter(s.key, id)) {
            error = "no parameter \"" + s.key + "\"";
            return false;
        }
        double value = 0.0;
        if (s.asText ? !host.valueOfText(id, s.value, value) : !cli::toDouble(s.value, value)) {
            error = "\"" + s.value + "\" is no value for parameter " + std::to_string(id);
            return false;
        }
        host.setParameter(id, value);
    }
    return true;
}

bool resolveAutomation(PluginHost& host, const Arguments& a, std::vector<AutomationPoint>& points, std::string& error)
{
    for (const cli::PendingPoint& p : a.points) {
        Steinberg::Vst::ParamID id = 0;
        if (!host.findParameter(p.key, id)) {
            error = "no parameter \"" + p.key + "\"";
            return false;
        }
        points.push_back({p.seconds, id, p.value});
    }
    return true;
}

struct Inputs {
    AudioBuffer main;
    AudioBuffer sideChain;
    bool withSideChain = false;

    const AudioBuffer* sideChainOrNull() const { return withSideChain ? &sideChain : nullptr; }
};

bool loadInputs(const Arguments& a, Inputs& in, std::string& error)
{
    if (!cli::loadInput(a.input, a.generate, a.rate, a.seconds, in.main, error))
        return false;
    in.withSideChain = a.haveSideChain();
    if (in.withSideChain
        && !cli::loadInput(a.sideChain, a.sideChainGenerate, in.main.sampleRate, a.seconds, in.sideChain, error))
        return false;
    if (in.withSideChain && in.sideChain.sampleRate != in.main.sampleRate) {
        error = "the side chain's sample rate differs from the input's";
        return false;
    }
    return true;
}

bool startProcessing(PluginHost& host, const Arguments& a, const Inputs& in, std::string& error)
{
    ProcessOptions options;
    options.sampleRate = in.main.sampleRate;
    options.blockSize = a.block;
    options.sideChain = in.withSideChain;
    options.tempo = a.tempo;
    options.processMode = a.offline ? Steinberg::Vst::kOffline : Steinberg::Vst::kRealtime;
    options.inPlace = a.inPlace;
    return host.start(options, error);
}

// --live: the editor shows while the input plays in real time on an audio thread.
int playLive(PluginHost& host, const Arguments& a, const Inputs& in)
{
    if (!playLooped(host, in.main, in.sideChainOrNull()))
        return fail("the audio thread did not start");
    std::string error;
    const bool shown = cli::showEditor(host, a, error);
    host.stopAudioThread();
    host.stop();
    if (!shown)
        return fail(error);
    if (!a.quiet)
        std::printf("played    %.2f s live\n", static_cast<double>(host.framesProcessed()) / in.main.sampleRate);
    return 0;
}

int renderInputs(PluginHost& host, const Arguments& a, const Inputs& in, const std::vector<AutomationPoint>& points)
{
    std::string error;
    AudioBuffer output;
    RenderReport report;
    if (!render(host, in.main, in.sideChainOrNull(), points, output, report, error))
        return fail(error);
    host.stop();
    if (!a.quiet) {
        cli::printRenderSummary(host, report, in.main.sampleRate, a.block, in.withSideChain);
        if (a.verbose)
            cli::printHostLog(host, in.main.sampleRate);
    }
    if (!a.output.empty()) {
        if (!writeAudioFile(a.output, output, error))
            return fail(error);
        if (!a.quiet)
            std::printf("wrote     %s\n", a.output.c_str());
    }
    if (report.nonFiniteSamples != 0) {
        std::fprintf(stderr, "vst3host: the output holds %lld non-finite samples\n",
                     static_cast<long long>(report.nonFiniteSamples));
        return 1;
    }
    return 0;
}

bool saveState(PluginHost& host, const Arguments& a, std::string& error)
{
    if (a.saveState.empty())
        return true;
    if (!host.savePreset(a.saveState, error))
        return false;
    if (!a.quiet)
        std::printf("saved     %s\n", a.saveState.c_str());
    return true;
}

int run(const Arguments& a)
{
    std::string error;
    const std::unique_ptr<PluginHost> host = openPlugin(a, error);
    if (!host)
        return fail(error);
    if (!loadState(*host, a, error) || !applyStartValues(*host, a, error))
        return fail(error);
    std::vector<AutomationPoint> points;
    if (!resolveAutomation(*host, a, points, error))
        return fail(error);
    if (!a.quiet)
        std::printf("latency   %u samples\n", static_cast<unsigned>(host->processor()->getLatencySamples()));

    if (a.haveInput()) {
        Inputs in;
        if (!loadInputs(a, in, error) || !startProcessing(*host, a, in, error))
            return fail(error);
        if (a.live)
            return playLive(*host, a, in);
        if (const int status = renderInputs(*host, a, in, points); status != 0)
            return status;
    }

    if (a.editorSeconds >= 0.0 && !cli::showEditor(*host, a, error))
        return fail(error);
    if (!a.quiet && (a.params || !a.haveInput()))
        cli::printParameters(*host);
    if (!saveState(*host, a, error))
        return fail(error);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const Arguments arguments = hv::host::cli::parseArguments(argc, argv);
    try {
        return run(arguments);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vst3host: %s\n", e.what());
        return 1;
    }
}
