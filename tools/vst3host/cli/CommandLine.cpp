/*
 * Parses vst3host's argv against one table of options, kOptions, which also produces the usage
 * text, so a row added to the table is both accepted and listed. parseArguments looks each word up
 * by its long or short name, reads the next word when the option takes a value, turns it into a
 * number when the option needs one, and hands both to the row's setter, which fills an Arguments
 * record. A word not starting with '-' becomes the bundle, and only one may be given. Once every
 * word is read, checkCombinations rejects options that conflict or lack a partner; every mistake
 * ends in usageError, which prints the reason and the usage to stderr and exits with 2.
 */
#include "CommandLine.h"

#include "AudioFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace hv::host::cli {

namespace {

// The head of the usage text; its closing blank line separates it from the option list that
// usageText appends.
constexpr const char* kSynopsis = R"(usage: vst3host BUNDLE [options]

Loads BUNDLE (a .vst3 folder, or the module inside it), prints the factory's
classes and the latency, and with an input renders it through the plug-in.
Without an input it prints the parameter list as well.

)";

// Where the help text of an option starts in the usage.
constexpr std::size_t kHelpColumn = 30;

enum class Takes { Nothing, Text, Number };

using Setter = void (*)(Arguments& a, const std::string& text, double number);

// One row of the option table: findOption and parseArguments use the names, takes and set, while
// usageText uses section, names, valueName and help.
struct Option {
    // The heading it is listed under when it differs from the row before's;
    // "" lists it under the one before, nullptr not at all.
    const char* section;
    const char* shortName; // nullptr when there is none
    // Matched exactly by findOption; every row has one.
    const char* longName;
    const char* valueName; // in the usage; nullptr when it takes nothing
    Takes takes;
    // An empty help lists the option on a line of its own with no text after it.
    const char* help; // lines of the usage
    Setter set;
};

// Declared ahead because the parsers and setters above its definition call it; being noreturn,
// callers such as startValue need no return after the call.
[[noreturn]] void usageError(const std::string& message);

// Splits at the first '=', so the value may hold '=' itself: "Gain=a=b" gives key "Gain" and value
// "a=b". No '=' or an empty key is a usage error; an empty value is kept here.
StartValue startValue(const std::string& option, const std::string& assignment, bool asText)
{
    const auto eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0)
        usageError(option + " needs ID=VALUE");
    return {assignment.substr(0, eq), assignment.substr(eq + 1), asText};
}

PendingPoint automationPoint(const std::string& assignment)
{
    const auto colon = assignment.find(':');
    // Searching from the colon keeps an '=' before it from ending the key; without a colon the
    // check below rejects the text anyway.
    const auto eq = assignment.find('=', colon == std::string::npos ? 0 : colon);
    PendingPoint p {};
    if (colon == std::string::npos || eq == std::string::npos || eq == colon + 1
        || !toDouble(assignment.substr(0, colon), p.seconds) || !toDouble(assignment.substr(eq + 1), p.value))
        usageError("--at needs SECONDS:ID=VALUE");
    p.key = assignment.substr(colon + 1, eq - colon - 1);
    return p;
}

// Rows are listed in the usage in this order, and a row whose section is "" stays under the
// heading of the row before.
const Option kOptions[] = {
    {nullptr, "-h", "--help", nullptr, Takes::Nothing, "",
     [](Arguments&, const std::string&, double) {
         // It exits at once, so words after --help are not read and checkCombinations never runs:
         // even a missing bundle is no error here.
         std::fputs(usageText().c_str(), stdout);
         std::exit(0);
     }},
    {"input and output", "-i", "--input", "FILE", Takes::Text, "audio file to process (mono feeds both channels)",
     [](Arguments& a, const std::string& v, double) { a.input = v; }},
    {"", "-g", "--generate", "NAME", Takes::Text, "generated input instead: demo, kicks, pad, noise, silence",
     [](Arguments& a, const std::string& v, double) { a.generate = v; }},
    {"", nullptr, "--seconds", "S", Takes::Number, "length of a generated input (default 8)",
     [](Arguments& a, const std::string&, double n) { a.seconds = n; }},
    {"", nullptr, "--rate", "HZ", Takes::Number, "sample rate of a generated input (default 48000)",
     [](Arguments& a, const std::string&, double n) { a.rate = n; }},
    {"", nullptr, "--sidechain", "FILE", Takes::Text, "side-chain input; activates the auxiliary bus",
     [](Arguments& a, const std::string& v, double) { a.sideChain = v; }},
    {"", nullptr, "--sidechain-generate", "NAME", Takes::Text, "",
     [](Arguments& a, const std::string& v, double) { a.sideChainGenerate = v; }},
    {"", "-o", "--output", "FILE", Takes::Text, "processed audio (.wav or .aiff as float, .flac as 24-bit)",
     [](Arguments& a, const std::string& v, double) { a.output = v; }},
    {"processing", nullptr, "--block", "N", Takes::Number, "block size in samples (default 256)",
     [](Arguments& a, const std::string&, double n) {
         // The n != floor(n) test rejects fractions such as 256.5, which the int cast would
         // otherwise cut silently.
         if (n < 1 || n > 65536 || n != std::floor(n))
             usageError("--block needs a whole number from 1 to 65536");
         a.block = static_cast<int>(n);
     }},
    {"", nullptr, "--tempo", "BPM", Takes::Number, "tempo in the process context (default 120, 0 for none)",
     [](Arguments& a, const std::string&, double n) { a.tempo = n; }},
    {"", nullptr, "--offline", nullptr, Takes::Nothing, "process in offline mode",
     [](Arguments& a, const std::string&, double) { a.offline = true; }},
    {"", nullptr, "--in-place", nullptr, Takes::Nothing, "hand the plug-in its input buffers as its output buffers",
     [](Arguments& a, const std::string&, double) { a.inPlace = true; }},
    {"host behaviour", nullptr, "--ardour-like", nullptr, Takes::Nothing,
     "behave as Ardour 7.3 does: the host context offers no run loop,\n"
     "only the editor's frame does, the editor's edits of\n"
     "parameters that are neither automatable nor read-only are\n"
     "dropped, and the audio is processed in place (messages\n"
     "between the plug-in's two parts are passed on at once in\n"
     "either mode)",
     [](Arguments& a, const std::string&, double) { a.ardourLike = true; }},
    {"", nullptr, "--reactivate-in-restart", nullptr, Takes::Nothing,
     "restartComponent(kLatencyChanged) deactivates and reactivates\n"
     "the plug-in inside the call, on the calling thread, as Ardour\n"
     "6.9-7.2 do (with --live, from the main thread while the audio\n"
     "thread goes on calling process)",
     [](Arguments& a, const std::string&, double) { a.reactivateInRestart = true; }},
    {"", nullptr, "--lock-state-loads", nullptr, Takes::Nothing,
     "hold a process lock across a state load, as Ardour 7.3 does:\n"
     "process only tries it, restartComponent off the audio thread\n"
     "takes it; a restart asked for inside the load, which would\n"
     "freeze Ardour, is an error",
     [](Arguments& a, const std::string&, double) { a.lockStateLoads = true; }},
    {"parameters (ID is a number or a parameter's title; VALUE is normalized 0..1)", nullptr, "--set", "ID=VALUE",
     Takes::Text, "value at the start",
     [](Arguments& a, const std::string& v, double) { a.starts.push_back(startValue("--set", v, false)); }},
    {"", nullptr, "--text", "ID=TEXT", Takes::Text, "value at the start, as text the plug-in converts",
     [](Arguments& a, const std::string& v, double) { a.starts.push_back(startValue("--text", v, true)); }},
    {"", nullptr, "--at", "SECONDS:ID=VALUE", Takes::Text, "automation point",
     [](Arguments& a, const std::string& v, double) { a.points.push_back(automationPoint(v)); }},
    {"", nullptr, "--unlisted", nullptr, Takes::Nothing,
     "--set and --at may name an ID the controller does not list,\n"
     "for a setting only the processor keeps",
     [](Arguments& a, const std::string&, double) { a.unlisted = true; }},
    {"", nullptr, "--params", nullptr, Takes::Nothing, "print the parameter list with value texts",
     [](Arguments& a, const std::string&, double) { a.params = true; }},
    {"state (.vstpreset files holding the processor's and the controller's state)", nullptr, "--load-state", "FILE",
     Takes::Text, "restore before processing",
     [](Arguments& a, const std::string& v, double) { a.loadState = v; }},
    {"", nullptr, "--save-state", "FILE", Takes::Text, "store after processing (and after the editor)",
     [](Arguments& a, const std::string& v, double) { a.saveState = v; }},
    {"editor (needs an X display)", nullptr, "--editor", "SECONDS", Takes::Number,
     "show the plug-in's editor in a window for that long, after\n"
     "processing; closing the window ends it earlier",
     [](Arguments& a, const std::string&, double n) {
         // A negative value marks "no editor" in Arguments, so rejecting it keeps that meaning for
         // an absent --editor; 0 is accepted.
         a.editorSeconds = n;
         if (a.editorSeconds < 0.0)
             usageError("--editor needs a number of seconds, 0 or more");
     }},
    {"", nullptr, "--screenshot", "FILE", Takes::Text, "with --editor: write the window as a PNG file before closing",
     [](Arguments& a, const std::string& v, double) { a.screenshot = v; }},
    {"", nullptr, "--live", nullptr, Takes::Nothing,
     "with --editor and an input: play the input in real time, looped,\n"
     "on an audio thread while the editor shows, instead of rendering it\n"
     "first (the meters and the scope move as in a playing host)",
     [](Arguments& a, const std::string&, double) { a.live = true; }},
    {"", "-v", "--verbose", nullptr, Takes::Nothing, "also print each edit and restart request from the controller",
     [](Arguments& a, const std::string&, double) { a.verbose = true; }},
    {"", "-q", "--quiet", nullptr, Takes::Nothing, "print only errors and warnings",
     [](Arguments& a, const std::string&, double) { a.quiet = true; }},
};

} // namespace

// For each listed row, prints its heading when that changes, then a label of two spaces, the short
// name and a comma (or four spaces), the long name and the value name, padded out to kHelpColumn,
// followed by the first help line; later help lines are indented to the same column.
std::string usageText()
{
    std::string text = kSynopsis;
    std::string_view section;
    for (const Option& o : kOptions) {
        if (!o.section)
            continue;
        // An empty section keeps the current heading, and a heading equal to the one just printed
        // is not printed again.
        if (*o.section && section != o.section) {
            section = o.section;
            text += section;
            text += "\n";
        }
        std::string label = "  ";
        // "-i, " and four spaces are equally wide, so every long name starts in the same column.
        label += o.shortName ? std::string(o.shortName) + ", " : std::string(4, ' ');
        label += o.longName;
        if (o.valueName)
            label += std::string(" ") + o.valueName;
        const std::string_view help = o.help;
        if (help.empty()) {
            text += label + "\n";
            continue;
        }
        // Pads to column 30, or one space past a longer label: "      --reactivate-in-restart" has
        // 29 characters and becomes 30, a 35-character label becomes 36.
        label.resize(std::max(label.size() + 1, kHelpColumn), ' ');
        std::size_t start = 0;
        // Running while start equals the size as well emits the part after the last '\n'; when no
        // '\n' is left, find gives npos, min turns it into the size, and start then passes the
        // end.
        while (start <= help.size()) {
            const std::size_t end = std::min(help.find('\n', start), help.size());
            text += (start == 0 ? label : std::string(kHelpColumn, ' '));
            text += help.substr(start, end - start);
            text += "\n";
            start = end + 1;
        }
    }
    return text;
}

namespace {

// Prints the reason and then the whole usage to stderr, and exits with 2, the status --help does
// not use.
[[noreturn]] void usageError(const std::string& message)
{
    std::fprintf(stderr, "vst3host: %s\n\n%s", message.c_str(), usageText().c_str());
    std::exit(2);
}

// A linear search for exact matches, so a form such as "--block=256" is not found and
// parseArguments reports it as an unknown option.
const Option* findOption(const std::string& name)
{
    for (const Option& o : kOptions)
        if (name == o.longName || (o.shortName && name == o.shortName))
            return &o;
    return nullptr;
}

// What the options say together, once all are read.
void checkCombinations(const Arguments& a)
{
    // Each check exits on failure, so only the first problem found is reported.
    if (a.bundle.empty())
        usageError("no bundle given");
    if (!a.input.empty() && !a.generate.empty())
        usageError("--input and --generate exclude each other");
    if (!a.sideChain.empty() && !a.sideChainGenerate.empty())
        usageError("--sidechain and --sidechain-generate exclude each other");
    if (!a.output.empty() && !a.haveInput())
        usageError("--output needs --input or --generate");
    if (!a.output.empty() && !writableAudioFormat(a.output))
        usageError("--output must end in .wav, .aiff or .flac");
    // A negative editorSeconds means --editor was not given, since its setter refuses negative
    // values.
    if (!a.screenshot.empty() && a.editorSeconds < 0.0)
        usageError("--screenshot needs --editor");
    if (a.live && (a.editorSeconds < 0.0 || !a.haveInput()))
        usageError("--live needs --editor and an input");
    if (a.live && !a.output.empty())
        usageError("--live plays the input and writes no output");
    if (a.live && !a.saveState.empty())
        usageError("--live saves no state");
    // The size test keeps compare from reading before the start of a short name; the match is
    // case-sensitive, so ".PNG" is rejected.
    if (!a.screenshot.empty()
        && (a.screenshot.size() < 4 || a.screenshot.compare(a.screenshot.size() - 4, 4, ".png") != 0))
        usageError("--screenshot must end in .png");
    // Checked even when the input is a file and these values go unused; the defaults of 8 s and
    // 48000 Hz pass.
    if (a.seconds <= 0.0 || a.rate < 8000.0 || a.rate > 768000.0)
        usageError("--seconds must be positive and --rate within 8000..768000");
}

} // namespace

// strtod must consume the whole text: "1.5x" and "1.5 " fail while " 1.5" passes, as strtod skips
// leading space. isfinite rejects "inf", "nan" and overflows such as "1e999".
bool toDouble(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

// Options apply in the order given, so a repeated value option overrides the earlier one, while
// --set, --text and --at add to their lists.
Arguments parseArguments(int argc, char** argv)
{
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (const Option* o = findOption(arg)) {
            std::string text;
            double number = 0.0;
            if (o->takes != Takes::Nothing) {
                if (i + 1 >= argc)
                    usageError(arg + " needs a value");
                // The next word is taken as it stands even when it starts with '-', so "--tempo
                // -1" reads -1 and "--input -x" reads a file named "-x".
                text = argv[++i];
            }
            if (o->takes == Takes::Number && !toDouble(text, number))
                usageError(arg + " needs a number");
            o->set(a, text, number);
        } else if (!arg.empty() && arg[0] == '-') {
            usageError("unknown option " + arg);
        } else if (a.bundle.empty()) {
            a.bundle = arg;
        } else {
            usageError("more than one bundle given");
        }
    }
    // Run only after every word is read, so the order of the options does not matter to these
    // checks.
    checkCombinations(a);
    return a;
}

} // namespace hv::host::cli
