#pragma once
// One LV2 plug-in instance run through lilv the way a simple host runs it:
// every audio port on a buffer of its own, control inputs at their defaults
// unless set, atom ports on empty sequences, CV ports on silence.
#include <lilv/lilv.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hv::bench {

class Lv2Plugin {
public:
    // controls: control input values by port symbol (plain values).
    static std::unique_ptr<Lv2Plugin> open(const std::string& uri, double sampleRate, int32_t blockSize,
                                           const std::map<std::string, float>& controls, std::string& error);
    ~Lv2Plugin();
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    // Audio inputs in port order (main inputs, then any side chain).
    int32_t inputCount() const { return static_cast<int32_t>(inputs_.size()); }
    float* input(int32_t port) { return buffers_[inputs_[static_cast<size_t>(port)]].data(); }
    int32_t outputCount() const { return static_cast<int32_t>(outputs_.size()); }
    const float* output(int32_t port) const { return buffers_[outputs_[static_cast<size_t>(port)]].data(); }
    void run();

private:
    Lv2Plugin() = default;
    struct Features; // the URID map and options the instance holds on to

    std::unique_ptr<Features> features_;
    LilvWorld* world_ = nullptr;
    LilvInstance* instance_ = nullptr;
    bool active_ = false;
    int32_t blockSize_ = 0;
    std::vector<std::vector<float>> buffers_; // one per port: audio, CV, and controls in [0]
    std::vector<uint32_t> inputs_;
    std::vector<uint32_t> outputs_;
    std::vector<std::vector<uint64_t>> atomInputs_;  // kept aligned for LV2_Atom_Sequence
    std::vector<std::vector<uint64_t>> atomOutputs_;
    uint32_t chunkUrid_ = 0;
};

} // namespace hv::bench
