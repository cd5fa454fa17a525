// vst3host as a user runs it: the built program on the built bundle, its exit
// status and what it reports of the values and the audio it used.
#include "AudioFile.h"
#include "BundleFixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#ifndef HV_VST3HOST
#error "HV_VST3HOST names the built vst3host program"
#endif

namespace hv::testing {
namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& word)
{
    std::string out = "'";
    for (const char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs vst3host on the bundle with the words; "@name" stands for a file of the folder.
Result runHost(const TempFolder& folder, const std::vector<std::string>& words)
{
    std::string command = quoted(HV_VST3HOST) + " " + quoted(HV_TEST_BUNDLE);
    for (const std::string& w : words)
        command += " " + quoted(!w.empty() && w[0] == '@' ? folder.file(w.substr(1)) : w);
    command += " >" + quoted(folder.file("out.txt")) + " 2>" + quoted(folder.file("err.txt"));
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readText(folder.file("out.txt"));
    r.err = readText(folder.file("err.txt"));
    return r;
}

// A tone of that many channels and frames, each channel its own pitch.
host::AudioBuffer tone(int channels, int frames)
{
    host::AudioBuffer audio;
    audio.sampleRate = 48000.0;
    for (int c = 0; c < channels; ++c) {
        std::vector<float> samples(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i)
            samples[static_cast<std::size_t>(i)] = 0.25f * static_cast<float>(std::sin(0.01 * (c + 1) * i));
        audio.channels.push_back(std::move(samples));
    }
    return audio;
}

// The input files the cases name: stereo, six channels, and a stereo file
// cut off after a quarter of the 4800 frames its header announces.
void writeInputs(const TempFolder& folder)
{
    std::string error;
    const std::pair<const char*, int> files[] = {{"two.wav", 2}, {"six.wav", 6}, {"cut.wav", 2}};
    for (const auto& [name, channels] : files)
        ASSERT_TRUE(host::writeAudioFile(folder.file(name), tone(channels, 4800), error)) << error;
    const std::string cut = folder.file("cut.wav");
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 3600 * 2 * sizeof(float));
}

// The first line of the text that begins with the example line's first word.
std::string firstLineLike(const std::string& text, const std::string& example)
{
    const std::string word = example.substr(0, example.find(' ') + 1);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, word.size(), word) == 0)
            return text.substr(at, end - at);
        at = end + 1;
    }
    return {};
}

struct HostRun {
    const char* name;
    std::vector<std::string> words;
    int status;
    const char* err; // a line standard error must hold; "" for nothing at all
    const char* out; // the first line standard output has of its first word, or nullptr
};

void PrintTo(const HostRun& run, std::ostream* os) { *os << run.name; }

class CommandLineRun : public ::testing::TestWithParam<HostRun> {};

TEST_P(CommandLineRun, ExitsAndReportsAsExpected)
{
    const HostRun& run = GetParam();
    TempFolder folder;
    writeInputs(folder);
    // Quiet unless standard output is the point: warnings are printed all the same.
    std::vector<std::string> words = run.words;
    if (!run.out)
        words.push_back("-q");
    const Result r = runHost(folder, words);
    EXPECT_EQ(r.status, run.status) << r.err;
    if (*run.err == '\0') {
        EXPECT_EQ(r.err, "");
    } else {
        std::string expected = run.err;
        for (std::size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@'))
            expected.replace(at, 1, folder.file(""));
        EXPECT_NE(r.err.find(expected + "\n"), std::string::npos) << "standard error:\n" << r.err;
    }
    if (run.out) {
        EXPECT_EQ(firstLineLike(r.out, run.out), run.out) << "standard output:\n" << r.out;
    }
}

const HostRun kRuns[] = {
    // An ID the controller does not list is refused as an unknown title is.
    {"UnknownTitle", {"--set", "Loudness=1"}, 1, "vst3host: no parameter \"Loudness\"", nullptr},
    {"UnknownSmallId", {"--set", "99=1"}, 1, "vst3host: no parameter \"99\"", nullptr},
    {"UnknownLargeId", {"--text", "100000=1"}, 1, "vst3host: no parameter \"100000\"", nullptr},
    {"UnknownIdAutomated", {"--at", "1:99=1"}, 1, "vst3host: no parameter \"99\"", nullptr},
    {"HiddenIdRefused", {"--set", "6=1"}, 1, "vst3host: no parameter \"6\"", nullptr},
    {"HiddenIdWhenAsked", {"--unlisted", "--set", "6=1"}, 0, "", nullptr},
    {"ListedIdTaken", {"--set", "11=0.5"}, 0, "", nullptr},
    // Values beyond a parameter's range are used at its end, which the user is told.
    {"TextBeyondRange", {"--text", "Output Gain=99"}, 0,
     "vst3host: warning: \"Output Gain\" (8): \"99\" is out of range; using 1, \"40.0 dB\"", nullptr},
    {"TextBelowRange", {"--text", "Lo Cut=5"}, 0,
     "vst3host: warning: \"Lo Cut\" (25): \"5\" is out of range; using 0, \"off\"", nullptr},
    {"TextAtItsEnd", {"--text", "Output Gain=40.04", "--text", "Lo Cut=0", "--text", "Depth=0"}, 0, "", nullptr},
    {"NormalizedBeyondRange", {"--set", "Depth=1.5"}, 0,
     "vst3host: warning: \"Depth\" (11): 1.5 is out of range; using 1, \"0.0 dB\"", nullptr},
    {"PointBeyondRange", {"--at", "2.5:Bypass=-1"}, 0,
     "vst3host: warning: \"Bypass\" (1) at 2.5 s: -1 is out of range; using 0, \"Off\"", nullptr},
    // Errors name the parameter by its title.
    {"NoValueNamesTheTitle", {"--text", "11=loud"}, 1, "vst3host: \"loud\" is no value for \"Depth\" (11)", nullptr},
    // Audio the plug-in cannot take whole is played in part, and the user is told.
    {"MoreChannelsThanTheBus", {"-i", "@six.wav", "-o", "@out.wav"}, 0,
     "vst3host: warning: @six.wav has 6 channels and the plug-in's main input takes 2: using channels 1-2 only",
     nullptr},
    {"MoreSideChainChannels", {"-g", "pad", "--seconds", "0.1", "--sidechain", "@six.wav"}, 0,
     "vst3host: warning: @six.wav has 6 channels and the plug-in's side-chain input takes 2: using channels 1-2 "
     "only",
     nullptr},
    {"FileCutShort", {"-i", "@cut.wav", "-o", "@out.wav"}, 0,
     "vst3host: warning: @cut.wav is cut short: read 1200 of the 4800 frames its header announces", nullptr},
    {"WholeStereoFile", {"-i", "@two.wav", "-o", "@out.wav", "--sidechain", "@two.wav"}, 0, "", nullptr},
    // The latency printed is the one the given settings make.
    {"LatencyOfTheSettings", {"--text", "Lookahead Time=10", "--params"}, 0, "", "latency   480 samples"},
    {"LatencyAtTheRate", {"--text", "Lookahead Time=10", "--rate", "44100"}, 0, "", "latency   441 samples"},
    {"LatencyOfTheInput", {"--text", "Lookahead Time=10", "-g", "silence", "--rate", "96000", "--seconds", "0.1"},
     0, "", "latency   960 samples"},
    {"LatencyWithoutSettings", {"--params"}, 0, "", "latency   0 samples"},
};

INSTANTIATE_TEST_SUITE_P(Runs, CommandLineRun, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<HostRun>& info) { return std::string(info.param.name); });

// The start values reach the processor, not only the controller: a state
// saved without any audio processed holds them.
TEST(CommandLineRunState, StartValuesAreInTheSavedState)
{
    TempFolder folder;
    const Result saved = runHost(folder, {"--text", "Lookahead Time=10", "--save-state", "@a.vstpreset", "-q"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const Result loaded = runHost(folder, {"--load-state", "@a.vstpreset"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(firstLineLike(loaded.out, "latency "), "latency   480 samples") << loaded.out;
}

// A preset that changes the latency, loaded as Ardour 7.3 loads one (its
// process lock held across the load) and as 6.9-7.2 serve the restart: no
// restart inside the load, and the latency the preset makes.
TEST(CommandLineRunState, APresetLoadedUnderTheHostsLockFreezesNothing)
{
    TempFolder folder;
    const Result saved = runHost(folder, {"--text", "Lookahead Time=10", "--save-state", "@a.vstpreset", "-q"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    for (const char* habit : {"--lock-state-loads", "--reactivate-in-restart"}) {
        const Result r = runHost(folder, {habit, "--load-state", "@a.vstpreset", "-g", "pad", "--seconds", "0.2",
                                          "-o", "@out.wav"});
        EXPECT_EQ(r.status, 0) << habit << ": " << r.err;
        EXPECT_EQ(r.err, "") << habit;
        EXPECT_EQ(firstLineLike(r.out, "latency "), "latency   480 samples") << habit << ": " << r.out;
    }
}

} // namespace
} // namespace hv::testing
