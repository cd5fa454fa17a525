// vst3host's command line: what the option table makes of argv, and the
// mistakes it refuses with the usage and exit status 2.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace hv::testing {
namespace {

using host::cli::Arguments;
using host::cli::parseArguments;

// The program name is prepended as argv[0]. argv then points into the strings of the local copy
// words, which outlives the call. argc is the vector size; no null entry ends the array.
Arguments parse(std::vector<std::string> words)
{
    words.insert(words.begin(), "vst3host");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    return parseArguments(static_cast<int>(argv.size()), argv.data());
}

// Each option appears once, with the bundle given as a positional word among them. Every option
// must land in its own field.
TEST(CommandLine, EveryKindOfOptionReachesItsField)
{
    const Arguments a = parse({"-g", "pad", "plugin.vst3", "--seconds", "2.5", "--rate", "44100", "--block", "37",
                               "--tempo", "0", "--offline", "--in-place", "--ardour-like", "--reactivate-in-restart",
                               "--lock-state-loads",
                               "--set", "6=0.25", "--text", "Depth=-24 dB", "--at", "1.5:Bypass=1", "--unlisted",
                               "--params", "--sidechain-generate", "kicks", "-o", "out.flac", "--load-state",
                               "in.vstpreset", "--save-state", "out.vstpreset", "-v", "-q"});
    EXPECT_EQ(a.bundle, "plugin.vst3");
    EXPECT_EQ(a.generate, "pad");
    EXPECT_EQ(a.sideChainGenerate, "kicks");
    EXPECT_EQ(a.output, "out.flac");
    EXPECT_EQ(a.loadState, "in.vstpreset");
    EXPECT_EQ(a.saveState, "out.vstpreset");
    EXPECT_EQ(a.seconds, 2.5);
    EXPECT_EQ(a.rate, 44100.0);
    EXPECT_EQ(a.block, 37);
    EXPECT_EQ(a.tempo, 0.0);
    EXPECT_TRUE(a.offline && a.inPlace && a.ardourLike && a.reactivateInRestart && a.lockStateLoads && a.unlisted && a.params && a.verbose
                && a.quiet);
    EXPECT_FALSE(a.live);
    EXPECT_LT(a.editorSeconds, 0.0);
    // --set and --text both add start values in command-line order. Only --text marks its value to
    // be read as text. The value stays unparsed either way.
    ASSERT_EQ(a.starts.size(), 2u);
    EXPECT_EQ(a.starts[0].key, "6");
    EXPECT_EQ(a.starts[0].value, "0.25");
    EXPECT_FALSE(a.starts[0].asText);
    EXPECT_EQ(a.starts[1].key, "Depth");
    EXPECT_EQ(a.starts[1].value, "-24 dB");
    EXPECT_TRUE(a.starts[1].asText);
    // --at splits SECONDS:ID=VALUE, parsing time and value as numbers and keeping the ID as given.
    ASSERT_EQ(a.points.size(), 1u);
    EXPECT_EQ(a.points[0].seconds, 1.5);
    EXPECT_EQ(a.points[0].key, "Bypass");
    EXPECT_EQ(a.points[0].value, 1.0);
}

TEST(CommandLine, ShortAndLongNamesAreTheSameOption)
{
    // "b" is the bundle. The short and long spellings must set the same fields.
    const Arguments shortNames = parse({"b", "-i", "in.wav", "-o", "out.wav", "-q", "-v"});
    const Arguments longNames = parse({"b", "--input", "in.wav", "--output", "out.wav", "--quiet", "--verbose"});
    for (const Arguments* a : {&shortNames, &longNames}) {
        EXPECT_EQ(a->input, "in.wav");
        EXPECT_EQ(a->output, "out.wav");
        EXPECT_TRUE(a->quiet && a->verbose);
    }
}

// With only a bundle: 8 s, 48000 Hz, 256-sample blocks, 120 BPM, no input or side-chain, listed
// parameters only.
TEST(CommandLine, DefaultsWithOnlyABundle)
{
    const Arguments a = parse({"b"});
    EXPECT_EQ(a.seconds, 8.0);
    EXPECT_EQ(a.rate, 48000.0);
    EXPECT_EQ(a.block, 256);
    EXPECT_EQ(a.tempo, 120.0);
    EXPECT_FALSE(a.haveInput());
    EXPECT_FALSE(a.haveSideChain());
    EXPECT_FALSE(a.unlisted);
}

// A regular expression that matches the text as it stands.
std::string literally(const std::string& text)
{
    // Each regular-expression metacharacter gets a backslash, so "a.(b)" becomes "a\.\(b\)" and
    // matches only itself.
    std::string out;
    for (const char c : text) {
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// One refused command line: test name, words after the program name, and the reason printed after
// "vst3host: ".
struct Mistake {
    const char* name;
    std::vector<std::string> words;
    const char* reason;
};

class CommandLineMistake : public ::testing::TestWithParam<Mistake> {};

// The death test runs the parse in a child process. Standard error must hold the reason, a blank
// line, then the start of the usage, and the exit status must be 2.
TEST_P(CommandLineMistake, PrintsTheReasonAndTheUsageAndExitsWith2)
{
    const std::string expected = std::string("vst3host: ") + GetParam().reason + "\n\nusage: vst3host BUNDLE";
    EXPECT_EXIT(parse(GetParam().words), ::testing::ExitedWithCode(2), literally(expected));
}

// Refusals in groups: bundle count, unknown options or values, malformed values, options that
// exclude each other, options missing what they need, and output formats.
const Mistake kMistakes[] = {
    {"NoBundle", {}, "no bundle given"},
    {"TwoBundles", {"a", "b"}, "more than one bundle given"},
    {"UnknownOption", {"b", "--loud"}, "unknown option --loud"},
    {"ValueMissing", {"b", "-i"}, "-i needs a value"},
    {"NotANumber", {"b", "--seconds", "8s"}, "--seconds needs a number"},
    {"InfiniteNumber", {"b", "--tempo", "inf"}, "--tempo needs a number"},
    {"BlockNotWhole", {"b", "--block", "2.5"}, "--block needs a whole number from 1 to 65536"},
    {"BlockTooLarge", {"b", "--block", "65537"}, "--block needs a whole number from 1 to 65536"},
    {"SetWithoutID", {"b", "--set", "=1"}, "--set needs ID=VALUE"},
    {"TextWithoutEquals", {"b", "--text", "Depth"}, "--text needs ID=VALUE"},
    {"PointWithoutTime", {"b", "--at", "Depth=1"}, "--at needs SECONDS:ID=VALUE"},
    {"PointWithoutID", {"b", "--at", "1:=1"}, "--at needs SECONDS:ID=VALUE"},
    {"NegativeEditorTime", {"b", "--editor", "-1"}, "--editor needs a number of seconds, 0 or more"},
    {"TwoInputs", {"b", "-i", "a.wav", "-g", "demo"}, "--input and --generate exclude each other"},
    {"TwoSideChains", {"b", "--sidechain", "a.wav", "--sidechain-generate", "kicks"},
     "--sidechain and --sidechain-generate exclude each other"},
    {"OutputWithoutInput", {"b", "-o", "out.wav"}, "--output needs --input or --generate"},
    {"OutputFormat", {"b", "-g", "demo", "-o", "out.mp3"}, "--output must end in .wav, .aiff or .flac"},
    {"ScreenshotWithoutEditor", {"b", "--screenshot", "a.png"}, "--screenshot needs --editor"},
    {"ScreenshotFormat", {"b", "--editor", "1", "--screenshot", "a.jpg"}, "--screenshot must end in .png"},
    {"LiveWithoutInput", {"b", "--editor", "1", "--live"}, "--live needs --editor and an input"},
    {"LiveWithOutput", {"b", "-g", "demo", "--editor", "1", "--live", "-o", "a.wav"},
     "--live plays the input and writes no output"},
    {"LiveSavingState", {"b", "-g", "demo", "--editor", "1", "--live", "--save-state", "a.vstpreset"},
     "--live saves no state"},
    {"RateTooLow", {"b", "--rate", "4000"}, "--seconds must be positive and --rate within 8000..768000"},
    {"NoLength", {"b", "--seconds", "0"}, "--seconds must be positive and --rate within 8000..768000"},
};

// Each instantiation takes its name from the case's name field.
INSTANTIATE_TEST_SUITE_P(Refused, CommandLineMistake, ::testing::ValuesIn(kMistakes),
                         [](const ::testing::TestParamInfo<Mistake>& info) { return std::string(info.param.name); });

TEST(CommandLine, HelpExitsWith0)
{
    // An empty pattern accepts any output, so only the exit status 0 is checked.
    EXPECT_EXIT(parse({"b", "--help"}), ::testing::ExitedWithCode(0), "");
    // -h with no bundle still exits 0, so help is handled before the bundle check.
    EXPECT_EXIT(parse({"-h"}), ::testing::ExitedWithCode(0), "") << "help comes before any check of the rest";
}

// Help texts start in one column. An option too wide for it, like --sidechain-generate NAME, puts
// its help on the next line. One that fills the column exactly is followed by a single space, and
// continuation lines are indented to the same column.
TEST(CommandLine, UsageListsEachOptionWithItsHelpInOneColumn)
{
    const std::string usage = host::cli::usageText();
    const char* const lines[] = {
        "\ninput and output\n  -i, --input FILE            audio file to process (mono feeds both channels)\n",
        "\n      --sidechain-generate NAME\n",
        "\nprocessing\n      --block N               block size in samples (default 256)\n",
        ("\n      --reactivate-in-restart restartComponent(kLatencyChanged) deactivates and reactivates\n"
         "                              the plug-in inside the call"),
        "\n      --at SECONDS:ID=VALUE   automation point\n",
        "\n  -q, --quiet                 print only errors and warnings\n",
    };
    for (const char* line : lines)
        EXPECT_NE(usage.find(line), std::string::npos) << line;
    // --help and -h are accepted but never shown in the usage.
    EXPECT_EQ(usage.find("--help"), std::string::npos) << "help is not listed";
    // Searching from the first section heading: no blank line may follow it, so sections are
    // separated by their headings alone.
    EXPECT_EQ(usage.find("\n\n", usage.find("input and output")), std::string::npos)
        << "no blank line between the sections";
}

} // namespace
} // namespace hv::testing
