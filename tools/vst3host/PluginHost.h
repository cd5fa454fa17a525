#pragma once
// One plug-in instance run the way a host runs it: the processor and the
// controller created by class ID from the module's factory, both initialized
// with our host context and connected, the processor's state handed to the
// controller, a component handler on the controller, buses set up, and audio
// processed block by block with the main-thread work (the run loop's timers,
// restart requests, the controller's edits) done between the blocks.
#include "HostInterfaces.h"
#include "Module.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hv::host {

struct ProcessOptions {
    double sampleRate = 48000.0;
    Steinberg::int32 blockSize = 256;
    // Activates the second audio input bus (the side chain) when there is one.
    bool sideChain = false;
    // Sent in the process context; 0 or below sends no tempo.
    double tempo = 120.0;
    Steinberg::int32 processMode = Steinberg::Vst::kRealtime;
    // Processes in place, as Ardour does: each main output channel is the
    // main input channel of its index (an output whose input buffer an
    // earlier output took keeps a buffer of its own). The Ardour-like mode
    // always processes in place.
    bool inPlace = false;
    // Every main input channel on one buffer, as a host maps a mono source.
    bool sharedMainInput = false;
    // The side chain's channels on the main output's buffers.
    bool sideChainOnOutput = false;
    // Passes the controller's performEdit values to the processor in the next
    // block, as a host does with edits from the plug-in's side: only for IDs
    // the controller lists, limited to 0..1, NaN dropped.
    bool forwardEdits = true;
    // On a latency restart request, deactivate and activate the processor
    // again before reading the latency, as some hosts do.
    bool reactivateOnLatencyChange = false;
};

struct ParameterRecord {
    Steinberg::Vst::ParameterInfo info {};
    std::string title;
    std::string shortTitle;
    std::string units;
    double value = 0.0; // the controller's current normalized value
    std::string text;   // its value text
};

struct LatencyChange {
    Steinberg::int64 frame;      // frames processed when the host read it
    Steinberg::uint32 latency;
};

class PluginHost {
public:
    // Loads the module at path (a bundle or its library) and opens an instance;
    // mode: what the host context offers (HostMode).
    static std::unique_ptr<PluginHost> open(const std::string& path, std::string& error,
                                            HostMode mode = HostMode::Standard);
    // Opens an instance of an already loaded module, which must outlive it.
    static std::unique_ptr<PluginHost> open(std::shared_ptr<Module> module, std::string& error);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    Module& module() { return *module_; }
    RunLoop& runLoop() { return module_->runLoop(); }
    ComponentHandler& handler() { return *handler_; }
    Steinberg::Vst::IComponent* component() { return component_.get(); }
    Steinberg::Vst::IAudioProcessor* processor() { return processor_.get(); }
    Steinberg::Vst::IEditController* controller() { return controller_.get(); }
    const ClassRecord& processorClass() const { return processorClass_; }
    const ClassRecord& controllerClass() const { return controllerClass_; }
    bool connected() const { return connected_; }
    // Messages passed from the processor to the controller and back, by ID.
    std::map<std::string, int> messagesToController() const;
    std::map<std::string, int> messagesToProcessor() const;

    // ---- parameters (controller side) ----
    std::vector<ParameterRecord> parameters();
    bool isParameter(Steinberg::Vst::ParamID id) const;
    // Whether the host passes the controller's edits of the parameter on to
    // the processor: of every parameter, but in the Ardour-like mode only of
    // those Ardour 7.3 lists (automatable or read-only, or all when the
    // controller offers IEditControllerHostEditing).
    bool passesEditsOn(Steinberg::Vst::ParamID id) const;
    // The value text of a normalized value; empty when the controller has none.
    std::string valueText(Steinberg::Vst::ParamID id, double normalized);
    // The normalized value a text stands for, through the controller.
    bool valueOfText(Steinberg::Vst::ParamID id, const std::string& text, double& normalized);
    // An ID by number or by title (case and spaces ignored); false when none.
    bool findParameter(const std::string& idOrTitle, Steinberg::Vst::ParamID& id);

    // ---- editor ----
    // The controller's view for "editor"; null when it has none. Release it
    // before this instance goes.
    Steinberg::IPtr<Steinberg::IPlugView> createEditorView();

    // ---- processing ----
    // Buses, setupProcessing, setActive(true), setProcessing(true).
    bool start(const ProcessOptions& options, std::string& error);
    // Stops the audio thread, then setProcessing(false), setActive(false).
    void stop();
    bool running() const { return running_.load(); }
    const ProcessOptions& options() const { return options_; }
    // The tempo in the process context from the next block on (a tempo ramp).
    void setTempo(double bpm);

    // As Ardour 6.9-7.2 do: restartComponent(kLatencyChanged) deactivates the
    // processor if it is active and activates it (with processing on) inside
    // the call, synchronously, on the calling thread (from process: on the
    // audio thread), then reads the latency. A processor that was not active
    // is active afterwards. Called on another thread while the audio thread
    // runs (a main-thread tick), it does so while the audio thread goes on
    // calling process, as those versions do on their GUI thread. Off by
    // default; set before the controller may ask.
    void reactivateInsideRestart(bool on) { reactivateInside_ = on; }
    // Restart requests that came back while one was being served inside,
    // deeper than any plug-in needs; they are dropped rather than served, so
    // a plug-in that loops shows here instead of overflowing the stack.
    int restartsTooDeep() const { return restartsTooDeep_.load(); }

    // As Ardour 7.3 does: a non-recursive process lock is held across a state
    // load (setState), process runs only when it can take the lock at once (a
    // block that cannot is skipped), and restartComponent off the audio thread
    // takes it. A restart asked for on the thread that holds it would wait for
    // good there: it is counted in freezes() and not served. Off by default;
    // set before the plug-in may ask.
    void lockStateLoads(bool on) { lockStateLoads_ = on; }
    int freezes() const { return freezes_.load(); }
    int blocksSkipped() const { return blocksSkipped_.load(); }
    // Restart requests the plug-in made inside one of the host's own calls
    // into it (set-up, activation, state, a restart being served).
    int restartsInsideHostCalls() const;

    // What the plug-in called in the host from inside its process call.
    struct CallsInsideProcess {
        int objectsCreated;   // IHostApplication::createInstance
        int messagesPassed;   // messages between the components
        int restarts;         // IComponentHandler::restartComponent
    };
    CallsInsideProcess callsInsideProcess() const;

    // Channel counts of the buses as set up; the buffers below hold
    // blockSize frames per channel. In place, output(c) is input(0, c).
    Steinberg::int32 inputBusCount() const { return static_cast<Steinberg::int32>(inputs_.size()); }
    // The first auxiliary input bus, or -1.
    Steinberg::int32 sideChainBus() const { return sideChainBus_; }
    Steinberg::int32 inputChannels(Steinberg::int32 bus) const;
    Steinberg::int32 outputChannels() const;
    float* input(Steinberg::int32 bus, Steinberg::int32 channel);
    const float* output(Steinberg::int32 channel) const;

    // A value the host automates: it reaches the processor in the next block
    // at that offset, and the controller at once.
    void setParameter(Steinberg::Vst::ParamID id, double normalized, Steinberg::int32 sampleOffset = 0);
    // A point for the next block's queues only, as a host's automation lane
    // or a command button wired straight to the processor would give it.
    void queueParameter(Steinberg::Vst::ParamID id, double normalized, Steinberg::int32 sampleOffset = 0);

    // The audio thread's part: one process call over the input buffers. It
    // does not allocate once the queues have grown to the automation's size.
    Steinberg::tresult processBlock(Steinberg::int32 frames);
    // The main thread's part between blocks: the run loop moves on by that
    // many milliseconds, restart requests are served and the controller's
    // edits are taken for the next block.
    void runMainThread(double milliseconds);
    // Both, with the main-thread time the block's duration.
    Steinberg::tresult step(Steinberg::int32 frames);

    // Process on an audio thread of its own, as a real-time host runs it:
    // full blocks over the input buffers as they stand, at the pace of real
    // time, until stopAudioThread(). The calling thread is the main thread
    // meanwhile: it may run an editor's loop, runMainThread and set
    // parameters, while the plug-in's main-thread work and process run at the
    // same time. False when not started or already running. feed, when given,
    // runs on the audio thread before each block and may fill the input
    // buffers (it is handed the frames processed so far).
    using BlockFeed = std::function<void(PluginHost& host, Steinberg::int64 frame)>;
    bool startAudioThread(BlockFeed feed = nullptr);
    void stopAudioThread();
    bool audioThreadRunning() const { return audioThread_.joinable(); }

    Steinberg::int64 framesProcessed() const { return projectTime_; }
    Steinberg::uint32 latency() const;
    // Read once the audio thread has stopped.
    const std::vector<LatencyChange>& latencyChanges() const { return latencyChanges_; }
    // Edits the host passed on to the processor, by ID, last value.
    const std::vector<std::pair<Steinberg::Vst::ParamID, double>>& forwardedEdits() const { return forwarded_; }

    // ---- state ----
    bool getState(std::vector<std::uint8_t>& component, std::vector<std::uint8_t>& controller, std::string& error);
    // The processor's setState, then the controller's setComponentState with
    // the same bytes and its setState.
    bool setState(const std::vector<std::uint8_t>& component, const std::vector<std::uint8_t>& controller,
                  std::string& error);
    // The same states in a .vstpreset file.
    bool savePreset(const std::string& path, std::string& error);
    bool loadPreset(const std::string& path, std::string& error);

private:
    PluginHost() = default;
    bool create(std::string& error);
    void handleRestarts();
    Steinberg::int32 serveRestartInside(Steinberg::int32 flags);
    void reactivate();
    void noteLatency();
    bool restoreState(const std::vector<std::uint8_t>& component, const std::vector<std::uint8_t>& controller,
                      std::string& error);
    void takeEdits();
    void deactivate();
    void shutDown();

    struct Bus {
        std::vector<std::vector<float>> channels;
        std::vector<float*> pointers; // what the plug-in gets: its own channels, or shared ones
    };
    void shareBuffers();

    std::shared_ptr<Module> module_;
    ClassRecord processorClass_;
    ClassRecord controllerClass_;
    Steinberg::IPtr<Steinberg::Vst::IComponent> component_;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor_;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller_;
    Steinberg::IPtr<ComponentHandler> handler_;
    Steinberg::IPtr<ConnectionProxy> componentProxy_;
    Steinberg::IPtr<ConnectionProxy> controllerProxy_;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentPoint_;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerPoint_;
    bool componentInitialized_ = false;
    bool controllerInitialized_ = false;
    bool separateController_ = true;
    bool connected_ = false;
    std::vector<Steinberg::Vst::ParamID> parameterIds_;
    std::vector<Steinberg::Vst::ParamID> listedIds_; // those whose edits the host passes on

    ProcessOptions options_;
    bool active_ = false;
    std::atomic<bool> running_ {false};
    Steinberg::int32 sideChainBus_ = -1;
    std::vector<Bus> inputs_;
    std::vector<Bus> outputs_;
    std::vector<Steinberg::Vst::AudioBusBuffers> inputBuffers_;
    std::vector<Steinberg::Vst::AudioBusBuffers> outputBuffers_;
    ParameterChanges inputChanges_;
    ParameterChanges outputChanges_;
    Steinberg::Vst::ProcessContext context_ {};
    std::atomic<Steinberg::int64> projectTime_ {0};
    // Held by the audio thread for a block, and by the main thread while it
    // changes the host's own records and the next block's changes. Recursive:
    // a restart served inside process takes it again on the audio thread.
    std::recursive_mutex blockLock_;
    std::thread audioThread_;
    std::atomic<bool> audioThreadStop_ {false};
    mutable std::mutex latencyLock_; // the latency read at restarts, from either thread
    Steinberg::uint32 latency_ = 0;
    std::vector<LatencyChange> latencyChanges_;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> forwarded_;
    bool reactivateInside_ = false;
    std::atomic<int> restartsTooDeep_ {0};
    bool lockStateLoads_ = false;
    std::mutex processLock_; // the Ardour 7.3 habit's
    std::atomic<std::thread::id> processLockOwner_ {};
    std::atomic<int> freezes_ {0};
    std::atomic<int> blocksSkipped_ {0};
};

} // namespace hv::host
