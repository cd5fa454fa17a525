// Times one plug-in, ours (the built VST 3 bundle through our host) or an LV2
// peer (through lilv), exactly as the other is timed, for
// bench/compare_peers.sh: the same generated signal into every audio input,
// side chains included; the same warm-up; thread CPU time for a fixed CPU
// budget; then an untimed check that the plug-in does what the case claims,
// from its output against its input.
//
//   PeerTiming (--ours | --lv2 URI) [--set NAME=VALUE]... [--set-normalized ID=VALUE]...
//              [--signal silence|noise|kicks]
//              [--expect passes|dips|reduces] [--warmup BLOCKS] [--seconds CPU_S] [--block N]
//
// --set: a plain value, for ours of a parameter (ID or title) as its value
// text, for a peer of a control input (port symbol). --set-normalized ID=VALUE
// (ours only) sends a normalized value straight to the processor, for the
// settings the controller does not list, such as oversampling (ID 6).
// Prints one line:
// "<x real time> <ok|FAILED|-> <level change> <lowest block>", levels in dB.
#include "Lv2Plugin.h"
#include "PluginHost.h"
#include "TestSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

constexpr double kRate = 48000.0;
constexpr int64_t kSignalFrames = 48000 * 4; // looped

// The left and right signal; every input takes one of them by its place.
std::vector<std::vector<float>> makeSignal(const std::string& name)
{
    if (name == "noise")
        return {hv::signals::whiteNoise(kSignalFrames, 3), hv::signals::whiteNoise(kSignalFrames, 5)};
    if (name == "kicks") {
        std::vector<float> kicks = hv::signals::kickPattern(kRate, 120.0, kSignalFrames);
        return {kicks, kicks};
    }
    return {std::vector<float>(kSignalFrames, 0.0f), std::vector<float>(kSignalFrames, 0.0f)};
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One plug-in behind the three things the timing needs.
struct Subject {
    std::vector<float*> inputs;
    std::function<const float*()> outputLeft;
    std::function<void()> process;
    std::function<void()> warmUp; // a block with whatever the host does besides
};

struct Options {
    bool ours = false;
    std::string uri;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> normalized; // ours, straight to the processor
    std::string signal = "noise";
    std::string expect;
    int warmup = 400;
    double seconds = 2.0;
    int32_t block = 256;
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--ours")
            o.ours = true;
        else if (a == "--lv2" && more)
            o.uri = argv[++i];
        else if (a == "--set" && more) {
            const std::string s = argv[++i];
            const size_t eq = s.find('=');
            if (eq == std::string::npos)
                return false;
            o.settings.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        } else if (a == "--set-normalized" && more) {
            const std::string s = argv[++i];
            const size_t eq = s.find('=');
            if (eq == std::string::npos)
                return false;
            o.normalized.emplace_back(std::strtoul(s.c_str(), nullptr, 10), std::atof(s.c_str() + eq + 1));
        } else if (a == "--signal" && more)
            o.signal = argv[++i];
        else if (a == "--expect" && more)
            o.expect = argv[++i];
        else if (a == "--warmup" && more)
            o.warmup = std::atoi(argv[++i]);
        else if (a == "--seconds" && more)
            o.seconds = std::atof(argv[++i]);
        else if (a == "--block" && more)
            o.block = std::atoi(argv[++i]);
        else
            return false;
    }
    const bool knownSignal = o.signal == "silence" || o.signal == "noise" || o.signal == "kicks";
    const bool knownExpect = o.expect.empty() || o.expect == "passes" || o.expect == "dips" || o.expect == "reduces";
    return o.ours != !o.uri.empty() && (o.ours || o.normalized.empty()) && knownSignal && knownExpect && o.block > 0 && o.warmup >= 0 && o.seconds > 0;
}

// The output level against the input's over a run of blocks: the whole run
// and the lowest block, in dB, from the left channel.
struct LevelCheck {
    double inSum = 0.0, outSum = 0.0, lowest = 0.0;

    void add(const float* in, const float* out, int32_t frames)
    {
        double i2 = 0.0, o2 = 0.0;
        for (int32_t k = 0; k < frames; ++k) {
            i2 += static_cast<double>(in[k]) * in[k];
            o2 += static_cast<double>(out[k]) * out[k];
        }
        inSum += i2;
        outSum += o2;
        if (i2 > 1e-12)
            lowest = std::min(lowest, 10.0 * std::log10(std::max(o2, 1e-30) / i2));
    }
    double change() const { return inSum > 1e-12 ? 10.0 * std::log10(std::max(outSum, 1e-30) / inSum) : 0.0; }
    // passes: unchanged within half a dB overall, no block 3 dB down;
    // dips: some block at least 6 dB down; reduces: at least 1 dB down overall.
    bool meets(const std::string& expect) const
    {
        if (expect == "passes")
            return std::fabs(change()) < 0.5 && lowest > -3.0;
        if (expect == "dips")
            return lowest <= -6.0;
        return change() <= -1.0;
    }
};

int run(const Options& o, Subject& subject)
{
    const std::vector<std::vector<float>> signal = makeSignal(o.signal);
    const size_t block = static_cast<size_t>(o.block);
    size_t at = 0;
    auto feed = [&] {
        for (size_t i = 0; i < subject.inputs.size(); ++i)
            std::copy_n(signal[i % 2].data() + at, block, subject.inputs[i]);
        at += block;
        if (at + block > signal[0].size())
            at = 0;
    };

    for (int i = 0; i < o.warmup; ++i) {
        feed();
        subject.warmUp();
    }
    // The clock is read once per 64 blocks, the same for every plug-in.
    int64_t blocks = 0;
    const double start = threadCpuSeconds();
    double now = start;
    while (now - start < o.seconds) {
        for (int i = 0; i < 64; ++i) {
            feed();
            subject.process();
        }
        blocks += 64;
        now = threadCpuSeconds();
    }
    const double xRealTime = static_cast<double>(blocks) * o.block / kRate / (now - start);

    LevelCheck check;
    const int checkBlocks = static_cast<int>(2.0 * kRate) / o.block;
    for (int i = 0; i < checkBlocks; ++i) {
        feed();
        subject.process();
        check.add(subject.inputs[0], subject.outputLeft(), o.block);
    }
    const bool checked = !o.expect.empty() && o.signal != "silence";
    const bool ok = !checked || check.meets(o.expect);
    std::printf("%.1f %s %.1f %.1f\n", xRealTime, checked ? (ok ? "ok" : "FAILED") : "-", check.change(),
                check.lowest);
    return ok ? 0 : 3;
}

int runOurs(const Options& o)
{
    std::string error;
    std::unique_ptr<hv::host::PluginHost> host = hv::host::PluginHost::open(HV_BENCH_BUNDLE, error);
    hv::host::ProcessOptions options;
    options.sampleRate = kRate;
    options.blockSize = o.block;
    options.sideChain = true;
    if (!host || !host->start(options, error)) {
        std::fprintf(stderr, "PeerTiming: %s\n", error.c_str());
        return 1;
    }
    for (const auto& [name, text] : o.settings) {
        Steinberg::Vst::ParamID id = 0;
        double normalized = 0.0;
        if (!host->findParameter(name, id) || !host->valueOfText(id, text, normalized)) {
            std::fprintf(stderr, "PeerTiming: no parameter %s or no value %s\n", name.c_str(), text.c_str());
            return 1;
        }
        host->setParameter(id, normalized);
    }
    for (const auto& [id, value] : o.normalized)
        host->setParameter(id, value);
    Subject subject;
    for (Steinberg::int32 bus = 0; bus < host->inputBusCount(); ++bus)
        for (Steinberg::int32 c = 0; c < host->inputChannels(bus); ++c)
            subject.inputs.push_back(host->input(bus, c));
    subject.outputLeft = [&] { return host->output(0); };
    subject.process = [&] { host->processBlock(o.block); };
    // The first meter blocks, their echo from the controller and the fades it sets off.
    subject.warmUp = [&] { host->step(o.block); };
    return run(o, subject);
}

int runPeer(const Options& o)
{
    std::map<std::string, float> controls;
    for (const auto& [name, text] : o.settings)
        controls[name] = std::strtof(text.c_str(), nullptr);
    std::string error;
    std::unique_ptr<hv::bench::Lv2Plugin> plugin = hv::bench::Lv2Plugin::open(o.uri, kRate, o.block, controls, error);
    if (!plugin || plugin->inputCount() == 0 || plugin->outputCount() == 0) {
        std::fprintf(stderr, "PeerTiming: %s\n", plugin ? "no audio ports" : error.c_str());
        return 1;
    }
    Subject subject;
    for (int32_t i = 0; i < plugin->inputCount(); ++i)
        subject.inputs.push_back(plugin->input(i));
    subject.outputLeft = [&] { return plugin->output(0); };
    subject.process = [&] { plugin->run(); };
    subject.warmUp = subject.process;
    return run(o, subject);
}

} // namespace

int main(int argc, char** argv)
{
#if defined(__SSE__)
    // Denormals flushed on the processing thread, as hosts do for every plug-in.
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: PeerTiming (--ours | --lv2 URI) [--set NAME=VALUE]... [--set-normalized ID=VALUE]... "
                             "[--signal silence|noise|kicks] [--expect passes|dips|reduces] "
                             "[--warmup BLOCKS] [--seconds CPU_S] [--block N]\n");
        return 2;
    }
    return o.ours ? runOurs(o) : runPeer(o);
}
