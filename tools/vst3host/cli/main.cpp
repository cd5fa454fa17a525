// vst3host: loads a VST 3 bundle as a Linux host does, prints what it offers
// and renders audio through it with parameter values and automation.
#include "CommandLine.h"
#include "Editor.h"
#include "Inputs.h"
#include "Listing.h"
#include "Settings.h"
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

// Prints the message after the tool's name on stderr and returns 1, so a caller can end with
// return fail(...) and hand back exit status 1.
int fail(const std::string& error)
{
    std::fprintf(stderr, "vst3host: %s\n", error.c_str());
    return 1;
}

// The host mode comes from --ardour-like. Restart and state-load behaviour is set here, before any
// state load or processing can run into it. Returns null with error filled in by PluginHost::open.
std::unique_ptr<PluginHost> openPlugin(const Arguments& a, std::string& error)
{
    std::unique_ptr<PluginHost> host =
        PluginHost::open(a.bundle, error, a.ardourLike ? HostMode::ArdourLike : HostMode::Standard);
    if (!host)
        return nullptr;
    host->reactivateInsideRestart(a.reactivateInRestart);
    host->lockStateLoads(a.lockStateLoads);
    if (!a.quiet)
        cli::printClasses(*host);
    return host;
}

// Succeeds without doing anything when --load-state was not given.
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

// The main input and an optional side chain. sideChain only holds audio when withSideChain is
// true.
struct Inputs {
    AudioBuffer main;
    AudioBuffer sideChain;
    bool withSideChain = false;

    // A null pointer tells the render or live playback that there is no side chain to feed.
    const AudioBuffer* sideChainOrNull() const { return withSideChain ? &sideChain : nullptr; }
};

// The side chain is loaded at the main input's rate, so a generated one matches it. For example, a
// 44100 Hz input file gives a 44100 Hz generated side chain. A side-chain file keeps its own rate,
// and the check below rejects a mismatch.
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

// Processing at the input's rate, or at --rate without one.
bool startProcessing(PluginHost& host, const Arguments& a, const Inputs& in, std::string& error)
{
    ProcessOptions options;
    // Without an input, in.main stays default-built, so the rate must come from the arguments.
    options.sampleRate = a.haveInput() ? in.main.sampleRate : a.rate;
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
    // The input loops on the audio thread from here until stopAudioThread.
    if (!playLooped(host, in.main, in.sideChainOrNull()))
        return fail("the audio thread did not start");
    std::string error;
    const bool shown = cli::showEditor(host, a, error);
    // The audio thread is stopped before processing stops, so no process call runs against a
    // stopped plug-in.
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
    // Processing stops before the summary and the file write, which need only the finished
    // buffers.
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
    // This check comes after the file is written, so a file holding NaN or infinite samples still
    // exists to inspect, yet the run exits with 1.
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
    Inputs in;
    // The order matters: state is loaded before processing starts, and start values are applied
    // after it. Processing starts even without an input, at --rate.
    if (!loadState(*host, a, error) || (a.haveInput() && !loadInputs(a, in, error))
        || !startProcessing(*host, a, in, error) || !cli::applyStartValues(*host, a, error))
        return fail(error);
    // Values reach the processor only in a process call's queues: a block of
    // no frames carries them, so the latency below is the one they make.
    host->processBlock(0);
    // Lets main-thread work that the empty block caused run before the latency is read.
    host->runMainThread(0.0);
    std::vector<AutomationPoint> points;
    // Any unknown parameter in --at stops the run here, before any audio is rendered or played.
    if (!cli::resolveAutomation(*host, a, points, error))
        return fail(error);
    if (!a.quiet)
        std::printf("latency   %u samples\n", static_cast<unsigned>(host->processor()->getLatencySamples()));

    if (a.haveInput()) {
        // Warnings name the file, or the generated signal's name when there is no file.
        cli::warnOfUnusedChannels(a.input.empty() ? a.generate : a.input, in.main, host->inputChannels(0),
                                  "main input");
        if (in.withSideChain)
            cli::warnOfUnusedChannels(a.sideChain.empty() ? a.sideChainGenerate : a.sideChain, in.sideChain,
                                      host->inputChannels(host->sideChainBus()), "side-chain input");
        // Live playback returns here, so the editor step, the parameter list and the state save
        // below are skipped.
        if (a.live)
            return playLive(*host, a, in);
        if (const int status = renderInputs(*host, a, in, points); status != 0)
            return status;
    } else {
        // Without an input, processing only served the start values and the latency, so it ends
        // here.
        host->stop();
    }

    if (a.editorSeconds >= 0.0 && !cli::showEditor(*host, a, error))
        return fail(error);
    if (!a.quiet && (a.params || !a.haveInput()))
        cli::printParameters(*host);
    // State is saved after the editor has run, so edits made there are stored.
    if (!saveState(*host, a, error))
        return fail(error);
    // Counted freezes fail the run even when every other step succeeded.
    if (host->freezes() > 0)
        return fail("the plug-in asked for a restart inside a state load, under the process lock: Ardour 7.3 "
                    "would freeze there (" + std::to_string(host->freezes()) + " time(s))");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const Arguments arguments = hv::host::cli::parseArguments(argc, argv);
    // Only run is inside the try. Any std::exception it throws becomes its message on stderr and
    // exit status 1.
    try {
        return run(arguments);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vst3host: %s\n", e.what());
        return 1;
    }
}
