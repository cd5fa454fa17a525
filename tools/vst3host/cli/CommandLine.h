#pragma once
// The command line of vst3host: what it asks for, parsed from the option table
// that prints the usage text too.
#include <string>
#include <vector>

namespace hv::host::cli {

struct StartValue {
    std::string key;
    std::string value;
    bool asText;
};

struct PendingPoint {
    double seconds;
    std::string key;
    double value;
};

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
    bool lockStateLoads = false;
    bool params = false;
    bool quiet = false;
    bool verbose = false;
    bool live = false;
    bool unlisted = false; // --set and --at may name IDs the controller does not list
    double editorSeconds = -1.0; // negative: no editor
    std::string screenshot;
    std::vector<StartValue> starts;
    std::vector<PendingPoint> points;

    bool haveInput() const { return !input.empty() || !generate.empty(); }
    bool haveSideChain() const { return !sideChain.empty() || !sideChainGenerate.empty(); }
};

// The arguments of argv. --help prints the usage and exits with 0; a mistake
// prints it to stderr after the reason and exits with 2.
Arguments parseArguments(int argc, char** argv);

// What --help prints: the synopsis and every option under its heading.
std::string usageText();

// A whole finite number, as the options and --set take it.
bool toDouble(const std::string& text, double& value);

} // namespace hv::host::cli
