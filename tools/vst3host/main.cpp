// vst3host: loads a VST 3 bundle as a Linux host does, prints what it offers
// and renders audio through it with parameter values and automation.
#include "PluginHost.h"
#include "Render.h"
#include "TestSignals.h"
#if !SMTG_OS_WINDOWS
#include "EditorWindow.h"
#endif

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using hv::host::AudioBuffer;
using hv::host::PluginHost;

// Printed to stdout by -h and after every usage error on stderr.
constexpr const char* kUsage = R"(usage: vst3host BUNDLE [options]

Loads BUNDLE (a .vst3 folder, or the module inside it), prints the factory's
classes and the latency, and with an input renders it through the plug-in.
Without an input it prints the parameter list as well.

input and output
  -i, --input FILE            audio file to process (mono feeds both channels)
  -g, --generate NAME         generated input instead: demo, kicks, pad, noise, silence
      --seconds S             length of a generated input (default 8)
      --rate HZ               sample rate of a generated input (default 48000)
      --sidechain FILE        side-chain input; activates the auxiliary bus
      --sidechain-generate NAME
  -o, --output FILE           processed audio (.wav or .aiff as float, .flac as 24-bit)
processing
      --block N               block size in samples (default 256)
      --tempo BPM             tempo in the process context (default 120, 0 for none)
      --offline               process in offline mode
      --in-place              hand the plug-in its input buffers as its output buffers
host behaviour
      --ardour-like           behave as Ardour 7.3 does: the host context offers no run loop,
                              only the editor's frame does, the editor's edits of
                              parameters that are neither automatable nor read-only are
                              dropped, and the audio is processed in place (messages
                              between the plug-in's two parts are passed on at once in
                              either mode)
      --reactivate-in-restart restartComponent(kLatencyChanged) deactivates and reactivates
                              the plug-in inside the call, on the calling thread, as Ardour
                              6.9-7.2 do
parameters (ID is a number or a parameter's title; VALUE is normalized 0..1)
      --set ID=VALUE          value at the start
      --text ID=TEXT          value at the start, as text the plug-in converts
      --at SECONDS:ID=VALUE   automation point
      --params                print the parameter list with value texts
state (.vstpreset files holding the processor's and the controller's state)
      --load-state FILE       restore before processing
      --save-state FILE       store after processing (and after the editor)
editor (needs an X display)
      --editor SECONDS        show the plug-in's editor in a window for that long, after
                              processing; closing the window ends it earlier
      --screenshot FILE       with --editor: write the window as a PNG file before closing
      --live                  with --editor and an input: play the input in real time, looped,
                              on an audio thread while the editor shows, instead of rendering it
                              first (the meters and the scope move as in a playing host)
  -v, --verbose               also print each edit and restart request from the controller
  -q, --quiet                 print only errors
)";

// One --set or --text. asText chooses conversion by the plug-in through valueOfText over a plain
// number parse.
struct StartValue {
    std::string key;
    std::string value;
    bool asText;
};

// An --at point as typed. key becomes a ParamID only in run, once the plug-in is open and its
// parameters can be searched.
struct PendingPoint {
    double seconds;
    std::string key;
    double value;
};

// The defaults match the usage text. An empty string means its option was not given.
struct Arguments {
    std::string bundle;
    std::string input, generate, sideChain, sideChainGenerate, output;
    std::string loadState, saveState;
    double seconds = 8.0;
    double rate = 48000.0;
    int block = 256;
    double tempo = 120.0;
    bool offline = false;
    bool inPlace = false;
    bool ardourLike = false;
    bool reactivateInRestart = false;
    bool params = false;
    bool quiet = false;
    bool verbose = false;
    bool live = false;
    double editorSeconds = -1.0; // negative: no editor
    std::string screenshot;
    std::vector<StartValue> starts;
    std::vector<PendingPoint> points;
};

// Exits with status 2, apart from the 1 used for failures while running. Because it never returns,
// next and number can call it in place of a return value.
[[noreturn]] void usageError(const std::string& message)
{
    std::fprintf(stderr, "vst3host: %s\n\n%s", message.c_str(), kUsage);
    std::exit(2);
}

// The empty case is caught first because strtod would leave end at the string's start, where *end
// is '\0' and "" would pass. "0.5x" fails since end stops at x. "inf" and "nan" parse but fail
// isfinite.
bool toDouble(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

Arguments parse(int argc, char** argv)
{
    Arguments a;
    // Steps i onto the value, so the main loop continues after it. As the last argument, the
    // option is reported as needing a value.
    auto next = [&](int& i) -> std::string {
        if (i + 1 >= argc)
            usageError(std::string(argv[i]) + " needs a value");
        return argv[++i];
    };
    auto number = [&](int& i) {
        // The option's own text is kept before next moves i, so the error names the option and not
        // its value.
        const std::string option = argv[i];
        double v = 0.0;
        if (!toDouble(next(i), v))
            usageError(option + " needs a number");
        return v;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "-i" || arg == "--input") {
            a.input = next(i);
        } else if (arg == "-g" || arg == "--generate") {
            a.generate = next(i);
        } else if (arg == "--seconds") {
            a.seconds = number(i);
        } else if (arg == "--rate") {
            a.rate = number(i);
        } else if (arg == "--sidechain") {
            a.sideChain = next(i);
        } else if (arg == "--sidechain-generate") {
            a.sideChainGenerate = next(i);
        } else if (arg == "-o" || arg == "--output") {
            a.output = next(i);
        } else if (arg == "--block") {
            // Read as a double so that "256.5" is caught by the floor check. 0 and 70000 fail the
            // range check.
            const double v = number(i);
            if (v < 1 || v > 65536 || v != std::floor(v))
                usageError("--block needs a whole number from 1 to 65536");
            a.block = static_cast<int>(v);
        } else if (arg == "--tempo") {
            a.tempo = number(i);
        } else if (arg == "--ardour-like") {
            a.ardourLike = true;
        } else if (arg == "--in-place") {
            a.inPlace = true;
        } else if (arg == "--reactivate-in-restart") {
            a.reactivateInRestart = true;
        } else if (arg == "--offline") {
            a.offline = true;
        } else if (arg == "--set" || arg == "--text") {
            const std::string assignment = next(i);
            const auto eq = assignment.find('=');
            if (eq == std::string::npos || eq == 0)
                usageError(arg + " needs ID=VALUE");
            a.starts.push_back({assignment.substr(0, eq), assignment.substr(eq + 1), arg == "--text"});
        } else if (arg == "--at") {
            // "1.5:Depth=0.25" gives seconds 1.5, key "Depth" and value 0.25. The '=' is searched
            // only after the colon, and eq == colon + 1 rejects an empty key. A missing colon
            // fails even when an '=' exists.
            const std::string assignment = next(i);
            const auto colon = assignment.find(':');
            const auto eq = assignment.find('=', colon == std::string::npos ? 0 : colon);
            PendingPoint p {};
            if (colon == std::string::npos || eq == std::string::npos || eq == colon + 1
                || !toDouble(assignment.substr(0, colon), p.seconds) || !toDouble(assignment.substr(eq + 1), p.value))
                usageError("--at needs SECONDS:ID=VALUE");
            p.key = assignment.substr(colon + 1, eq - colon - 1);
            a.points.push_back(p);
        } else if (arg == "--params") {
            a.params = true;
        } else if (arg == "--load-state") {
            a.loadState = next(i);
        } else if (arg == "--save-state") {
            a.saveState = next(i);
        } else if (arg == "--editor") {
            a.editorSeconds = number(i);
            if (a.editorSeconds < 0.0)
                usageError("--editor needs a number of seconds, 0 or more");
        } else if (arg == "--live") {
            a.live = true;
        } else if (arg == "--screenshot") {
            a.screenshot = next(i);
        } else if (arg == "-q" || arg == "--quiet") {
            a.quiet = true;
        } else if (arg == "-v" || arg == "--verbose") {
            a.verbose = true;
        } else if (!arg.empty() && arg[0] == '-') {
            usageError("unknown option " + arg);
        } else if (a.bundle.empty()) {
            a.bundle = arg;
        } else {
            usageError("more than one bundle given");
        }
    }
    // These checks run after the loop, so they hold whatever order the options came in.
    if (a.bundle.empty())
        usageError("no bundle given");
    if (!a.input.empty() && !a.generate.empty())
        usageError("--input and --generate exclude each other");
    if (!a.sideChain.empty() && !a.sideChainGenerate.empty())
        usageError("--sidechain and --sidechain-generate exclude each other");
    if (!a.output.empty() && a.input.empty() && a.generate.empty())
        usageError("--output needs --input or --generate");
    if (!a.output.empty() && !hv::host::writableAudioFormat(a.output))
        usageError("--output must end in .wav, .aiff or .flac");
    if (!a.screenshot.empty() && a.editorSeconds < 0.0)
        usageError("--screenshot needs --editor");
    // --live plays instead of rendering, so it needs both an editor and an input, and it excludes
    // --output and --save-state.
    if (a.live && (a.editorSeconds < 0.0 || (a.input.empty() && a.generate.empty())))
        usageError("--live needs --editor and an input");
    if (a.live && !a.output.empty())
        usageError("--live plays the input and writes no output");
    if (a.live && !a.saveState.empty())
        usageError("--live saves no state");
    // The ".png" match is case-sensitive: "shot.PNG" is rejected.
    if (!a.screenshot.empty()
        && (a.screenshot.size() < 4 || a.screenshot.compare(a.screenshot.size() - 4, 4, ".png") != 0))
        usageError("--screenshot must end in .png");
    // Checked even when the input is a file, where neither is used, so a bad --seconds or --rate
    // fails there too.
    if (a.seconds <= 0.0 || a.rate < 8000.0 || a.rate > 768000.0)
        usageError("--seconds must be positive and --rate within 8000..768000");
    return a;
}

bool generate(const std::string& name, double rate, double seconds, AudioBuffer& audio)
{
    // Rounded to whole frames: 48000 Hz for 8 s gives 384000 frames.
    const auto frames = static_cast<int64_t>(std::llround(rate * seconds));
    std::vector<float> left, right;
    if (name == "demo") {
        // A kick on every beat at 120 BPM over a sustained chord.
        const auto kick = hv::signals::kickPattern(rate, 120.0, frames);
        left = hv::signals::pad(rate, frames);
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] += 0.5f * kick[i];
        right = left;
    } else if (name == "kicks") {
        left = right = hv::signals::kickPattern(rate, 120.0, frames);
    } else if (name == "pad") {
        left = right = hv::signals::pad(rate, frames);
    } else if (name == "noise") {
        // Each channel comes from its own quietNoise call, with different arguments.
        left = hv::signals::quietNoise(frames, 3);
        right = hv::signals::quietNoise(frames, 5);
    } else if (name == "silence") {
        left = right = std::vector<float>(static_cast<std::size_t>(frames), 0.0f);
    } else {
        // An unknown name returns before audio is touched.
        return false;
    }
    // audio is written only on success, always as two channels.
    audio.sampleRate = rate;
    audio.channels = {std::move(left), std::move(right)};
    return true;
}

// A file wins over a name. rate and seconds apply only to generated signals; a file brings its own
// rate and length.
bool loadInput(const std::string& file, const std::string& name, double rate, double seconds, AudioBuffer& audio,
               std::string& error)
{
    if (!file.empty())
        return hv::host::readAudioFile(file, audio, error);
    if (!generate(name, rate, seconds, audio)) {
        error = "unknown signal \"" + name + "\" (demo, kicks, pad, noise, silence)";
        return false;
    }
    return true;
}

// Joins the names of the set flags with '|': automate and list give "automate|list". Bits outside
// the table are not shown, and no known bit gives "-", so the column is never blank.
std::string flagsText(Steinberg::int32 flags)
{
    using PI = Steinberg::Vst::ParameterInfo;
    std::string out;
    const std::pair<Steinberg::int32, const char*> names[] = {
        {PI::kCanAutomate, "automate"}, {PI::kIsReadOnly, "read-only"},  {PI::kIsWrapAround, "wrap"},
        {PI::kIsList, "list"},          {PI::kIsHidden, "hidden"},      {PI::kIsProgramChange, "program"},
        {PI::kIsBypass, "bypass"},
    };
    for (const auto& [bit, name] : names) {
        if ((flags & bit) == 0)
            continue;
        if (!out.empty())
            out += '|';
        out += name;
    }
    return out.empty() ? "-" : out;
}

void printClasses(PluginHost& host)
{
    const hv::host::Module& module = host.module();
    const hv::host::FactoryRecord& f = module.factoryInfo();
    std::printf("module    %s\n", module.libraryPath().c_str());
    std::printf("factory   vendor \"%s\", url \"%s\", email \"%s\", flags 0x%X%s\n", f.vendor.c_str(), f.url.c_str(),
                f.email.c_str(), static_cast<unsigned>(f.flags),
                module.factoryHasHostContext() ? ", took the host context" : "");
    for (const hv::host::ClassRecord& c : module.classes()) {
        std::printf("class %d   %s \"%s\" %s\n", static_cast<int>(c.index), c.category.c_str(), c.name.c_str(),
                    c.cidText.c_str());
        std::printf("          sub-categories \"%s\", vendor \"%s\", version \"%s\", sdk \"%s\", flags 0x%X, "
                    "cardinality 0x%X\n",
                    c.subCategories.c_str(), c.vendor.c_str(), c.version.c_str(), c.sdkVersion.c_str(),
                    static_cast<unsigned>(c.classFlags), static_cast<unsigned>(c.cardinality));
    }
    std::printf("instance  processor \"%s\", controller \"%s\", %s\n", host.processorClass().name.c_str(),
                host.controllerClass().name.c_str(), host.connected() ? "connected" : "not connected");
}

void printParameters(PluginHost& host)
{
    const auto records = host.parameters();
    std::printf("parameters %zu\n", records.size());
    std::printf("%6s  %-24s %9s  %-18s %6s %9s  %s\n", "id", "title", "value", "text", "steps", "default", "flags");
    for (const auto& p : records) {
        // The value text is quoted, so an empty text still shows as "".
        const std::string text = "\"" + p.text + "\"";
        std::printf("%6u  %-24s %9.4f  %-18s %6d %9.4f  %s\n", static_cast<unsigned>(p.info.id), p.title.c_str(),
                    p.value, text.c_str(), static_cast<int>(p.info.stepCount), p.info.defaultNormalizedValue,
                    flagsText(p.info.flags).c_str());
    }
}

void printHostLog(PluginHost& host, double rate)
{
    using Kind = hv::host::ComponentHandler::EditKind;
    // Times are frames over the rate: frame 24000 at 48000 Hz prints 0.500 s.
    for (const auto& e : host.handler().edits()) {
        const char* kind = e.kind == Kind::Begin ? "beginEdit" : e.kind == Kind::End ? "endEdit" : "performEdit";
        std::printf("  %8.3f s  %-11s %5u", static_cast<double>(e.frame) / rate, kind, static_cast<unsigned>(e.id));
        // Only performEdit entries carry a value, so only they show it with its text. IDs missing
        // from the controller's list are marked.
        if (e.kind == Kind::Perform)
            std::printf("  %.6f \"%s\"%s", e.value, host.valueText(e.id, e.value).c_str(),
                        host.isParameter(e.id) ? "" : " (not a parameter of the controller)");
        std::printf("\n");
    }
    for (const auto& r : host.handler().restarts())
        std::printf("  %8.3f s  restartComponent 0x%X\n", static_cast<double>(r.frame) / rate,
                    static_cast<unsigned>(r.flags));
    for (const auto& l : host.latencyChanges())
        std::printf("  %8.3f s  latency %u samples\n", static_cast<double>(l.frame) / rate,
                    static_cast<unsigned>(l.latency));
}

// Stops at the first key or value that fails, leaving the earlier ones already set. A --set value
// is only parsed here, not limited to 0..1.
bool applyStartValues(PluginHost& host, const Arguments& a, std::string& error)
{
    for (const StartValue& s : a.starts) {
        Steinberg::Vst::ParamID id = 0;
        if (!host.findParameter(s.key, id)) {
            error = "no parameter \"" + s.key + "\"";
            return false;
        }
        double value = 0.0;
        if (s.asText ? !host.valueOfText(id, s.value, value) : !toDouble(s.value, value)) {
            error = "\"" + s.value + "\" is no value for parameter " + std::to_string(id);
            return false;
        }
        host.setParameter(id, value);
    }
    return true;
}

#if SMTG_OS_WINDOWS
// Always fails, so --editor ends the run with this error on Windows builds.
bool showEditor(PluginHost&, const Arguments&, std::string& error)
{
    error = "this build of the host opens no editor window";
    return false;
}
#else
// Keeps the host's own main-thread work going while the editor runs: the
// context's run loop, restart requests and the controller's edits.
class MainThreadTick final : public Steinberg::Linux::ITimerHandler {
public:
    static constexpr Steinberg::Linux::TimerInterval kInterval = 16;
    explicit MainThreadTick(PluginHost& host) : host_(host) {}

    // Each tick passes the timer interval as the main thread's elapsed time.
    void PLUGIN_API onTimer() override { host_.runMainThread(static_cast<double>(kInterval)); }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        if (!obj)
            return Steinberg::kInvalidArgument;
        if (hv::host::sameTuid(iid, Steinberg::Linux::ITimerHandler_iid)
            || hv::host::sameTuid(iid, Steinberg::FUnknown_iid)) {
            // The count is raised before the pointer is handed out, so the caller owns one
            // reference.
            addRef();
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs_; }
    Steinberg::uint32 PLUGIN_API release() override
    {
        // The count is read from the decrement itself, so only the call that brings it to zero
        // deletes the object.
        const Steinberg::uint32 left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    PluginHost& host_;
    std::atomic<Steinberg::uint32> refs_ {1};
};

// The steps run in order: create the view, open the window, register the tick, run, take the
// screenshot while the window is still open, then unregister and close.
bool showEditor(PluginHost& host, const Arguments& a, std::string& error)
{
    const Steinberg::IPtr<Steinberg::IPlugView> view = host.createEditorView();
    if (!view) {
        error = "the plug-in has no editor view";
        return false;
    }
    hv::host::EditorWindow window;
    if (!window.open(view, host.processorClass().name, error))
        return false;
    // owned adopts the starting reference of 1 without adding one, so the IPtr's release at scope
    // end balances it.
    const auto tick = Steinberg::owned(new MainThreadTick(host));
    window.runLoop().registerTimer(tick, MainThreadTick::kInterval);
    if (!a.quiet)
        std::printf("editor    \"%s\", %d x %d\n", window.title().c_str(), window.width(), window.height());
    // False when the user closed the window before editorSeconds ran out.
    const bool ranFull = window.run(a.editorSeconds);
    if (!a.quiet && !ranFull)
        std::printf("editor    closed by the user\n");
    bool ok = true;
    if (!a.screenshot.empty()) {
        ok = window.screenshot(a.screenshot, &error);
        if (ok && !a.quiet)
            std::printf("wrote     %s\n", a.screenshot.c_str());
    }
    // Undone in reverse order of setup: the timer goes before the window it runs in.
    window.runLoop().unregisterTimer(tick);
    window.close();
    return ok;
}
#endif

// Copies the input, looped, into the host's buffers block by block (audio thread).
void feedLooped(PluginHost& host, const AudioBuffer& audio, Steinberg::int32 bus, Steinberg::int64 frame)
{
    // Empty audio or no channels returns at once and leaves the host's buffers as they were.
    const std::int64_t length = audio.frames();
    const auto sourceChannels = static_cast<Steinberg::int32>(audio.channels.size());
    if (length <= 0 || sourceChannels == 0)
        return;
    const Steinberg::int32 frames = host.options().blockSize;
    for (Steinberg::int32 c = 0; c < host.inputChannels(bus); ++c) {
        // Channel c reads source channel c % sourceChannels, so a mono source feeds every bus
        // channel.
        const std::vector<float>& source = audio.channels[static_cast<std::size_t>(c % sourceChannels)];
        float* to = host.input(bus, c);
        for (Steinberg::int32 i = 0; i < frames; ++i)
            to[i] = source[static_cast<std::size_t>((frame + i) % length)];
    }
}

// --live: the editor shows while the input plays in real time on an audio thread.
int playLive(PluginHost& host, const Arguments& a, const AudioBuffer& input, const AudioBuffer* sideChain)
{
    const Steinberg::int32 sideBus = host.sideChainBus();
    // The callback holds input by reference. That is sound only because this function stops the
    // thread before it returns.
    const bool started = host.startAudioThread([&input, sideChain, sideBus](PluginHost& h, Steinberg::int64 frame) {
        feedLooped(h, input, 0, frame);
        // The side chain is fed only when the plug-in has a side-chain bus, given by an index of 0
        // or more.
        if (sideChain && sideBus >= 0)
            feedLooped(h, *sideChain, sideBus, frame);
    });
    if (!started) {
        std::fprintf(stderr, "vst3host: the audio thread did not start\n");
        return 1;
    }
    std::string error;
    const bool shown = showEditor(host, a, error);
    // The thread stops before processing does, so no callback runs after stop.
    host.stopAudioThread();
    host.stop();
    if (!shown) {
        std::fprintf(stderr, "vst3host: %s\n", error.c_str());
        return 1;
    }
    if (!a.quiet)
        std::printf("played    %.2f s live\n", static_cast<double>(host.framesProcessed()) / input.sampleRate);
    return 0;
}

int run(const Arguments& a)
{
    std::string error;
    std::unique_ptr<PluginHost> host = PluginHost::open(
        a.bundle, error, a.ardourLike ? hv::host::HostMode::ArdourLike : hv::host::HostMode::Standard);
    if (!host) {
        std::fprintf(stderr, "vst3host: %s\n", error.c_str());
        return 1;
    }
    // Set before loadPreset, so a restart during the load already follows it.
    host->reactivateInsideRestart(a.reactivateInRestart);
    if (!a.quiet)
        printClasses(*host);

    if (!a.loadState.empty()) {
        if (!host->loadPreset(a.loadState, error)) {
            std::fprintf(stderr, "vst3host: %s\n", error.c_str());
            return 1;
        }
        if (!a.quiet)
            std::printf("loaded    %s\n", a.loadState.c_str());
    }
    // Start values are set before processing starts; an unknown key or bad value ends the run with
    // status 1.
    if (!applyStartValues(*host, a, error)) {
        std::fprintf(stderr, "vst3host: %s\n", error.c_str());
        return 1;
    }
    std::vector<hv::host::AutomationPoint> points;
    // Every --at key becomes an ID before any audio is loaded. The value is passed on as parsed.
    for (const PendingPoint& p : a.points) {
        Steinberg::Vst::ParamID id = 0;
        if (!host->findParameter(p.key, id)) {
            std::fprintf(stderr, "vst3host: no parameter \"%s\"\n", p.key.c_str());
            return 1;
        }
        points.push_back({p.seconds, id, p.value});
    }
    if (!a.quiet)
        std::printf("latency   %u samples\n", static_cast<unsigned>(host->processor()->getLatencySamples()));

    const bool haveInput = !a.input.empty() || !a.generate.empty();
    if (haveInput) {
        AudioBuffer input, sideChain;
        if (!loadInput(a.input, a.generate, a.rate, a.seconds, input, error)) {
            std::fprintf(stderr, "vst3host: %s\n", error.c_str());
            return 1;
        }
        const bool withSideChain = !a.sideChain.empty() || !a.sideChainGenerate.empty();
        // A generated side chain uses the input's rate; a side-chain file of another rate is
        // rejected just below.
        if (withSideChain
            && !loadInput(a.sideChain, a.sideChainGenerate, input.sampleRate, a.seconds, sideChain, error)) {
            std::fprintf(stderr, "vst3host: %s\n", error.c_str());
            return 1;
        }
        if (withSideChain && sideChain.sampleRate != input.sampleRate) {
            std::fprintf(stderr, "vst3host: the side chain's sample rate differs from the input's\n");
            return 1;
        }

        hv::host::ProcessOptions options;
        // Processing runs at the input's own rate, so for a file --rate plays no part.
        options.sampleRate = input.sampleRate;
        options.blockSize = a.block;
        options.sideChain = withSideChain;
        options.tempo = a.tempo;
        options.processMode = a.offline ? Steinberg::Vst::kOffline : Steinberg::Vst::kRealtime;
        options.inPlace = a.inPlace;
        if (!host->start(options, error)) {
            std::fprintf(stderr, "vst3host: %s\n", error.c_str());
            return 1;
        }
        // Live playback shows the editor itself and returns, skipping the render and the later
        // editor step.
        if (a.live)
            return playLive(*host, a, input, withSideChain ? &sideChain : nullptr);
        AudioBuffer output;
        hv::host::RenderReport report;
        if (!hv::host::render(*host, input, withSideChain ? &sideChain : nullptr, points, output, report, error)) {
            std::fprintf(stderr, "vst3host: %s\n", error.c_str());
            return 1;
        }
        // Processing stops before the summary, so the editor below runs with the plug-in not
        // processing.
        host->stop();
        if (!a.quiet) {
            std::printf("rendered  %.2f s (%lld frames at %.0f Hz in blocks of %d%s), input peak %.3f, output peak "
                        "%.3f, non-finite samples %lld\n",
                        static_cast<double>(report.frames) / input.sampleRate, static_cast<long long>(report.frames),
                        input.sampleRate, a.block, withSideChain ? ", side chain active" : "", report.inputPeak,
                        report.outputPeak, static_cast<long long>(report.nonFiniteSamples));
            std::size_t performs = 0;
            // Only performEdit entries count; beginEdit and endEdit only bracket them.
            for (const auto& e : host->handler().edits())
                performs += e.kind == hv::host::ComponentHandler::EditKind::Perform ? 1 : 0;
            std::printf("host      %zu restart request(s), %zu latency change(s), %zu edit(s) from the controller, "
                        "%zu passed on to the processor\n",
                        host->handler().restarts().size(), host->latencyChanges().size(), performs,
                        host->forwardedEdits().size());
            std::printf("latency   %u samples\n", static_cast<unsigned>(host->latency()));
            if (a.verbose)
                printHostLog(*host, input.sampleRate);
        }
        if (!a.output.empty()) {
            if (!hv::host::writeAudioFile(a.output, output, error)) {
                std::fprintf(stderr, "vst3host: %s\n", error.c_str());
                return 1;
            }
            if (!a.quiet)
                std::printf("wrote     %s\n", a.output.c_str());
        }
        // Checked after the file is written, so the output stays on disk for inspection while the
        // run exits with 1.
        if (report.nonFiniteSamples != 0) {
            std::fprintf(stderr, "vst3host: the output holds %lld non-finite samples\n",
                         static_cast<long long>(report.nonFiniteSamples));
            return 1;
        }
    }

    // The editor is shown after rendering, so it reflects the state the render left behind.
    if (a.editorSeconds >= 0.0 && !showEditor(*host, a, error)) {
        std::fprintf(stderr, "vst3host: %s\n", error.c_str());
        return 1;
    }
    if (!a.quiet && (a.params || !haveInput))
        printParameters(*host);
    // Saved after the editor, so edits made there are kept in the preset.
    if (!a.saveState.empty()) {
        if (!host->savePreset(a.saveState, error)) {
            std::fprintf(stderr, "vst3host: %s\n", error.c_str());
            return 1;
        }
        if (!a.quiet)
            std::printf("saved     %s\n", a.saveState.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // parse is outside the try; its usage errors exit with status 2 before run starts.
    const Arguments arguments = parse(argc, argv);
    try {
        return run(arguments);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vst3host: %s\n", e.what());
        return 1;
    }
}
