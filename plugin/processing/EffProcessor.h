#pragma once
// The plug-in's VST 3 audio processor: the glue between the host and the
// modulation engine. The buses, set-up and activation; the host's parameter
// changes into the banks (ParameterBanks) and on to the engine; the stored
// state across threads (StateMailbox), and process kept out of the main
// thread's structural work (ProcessGate); the latency (LatencyReporter) and
// the meter blocks (MeterBlockSender) it reports.
#include "BlockBuffers.h"
#include "DataExchangeHandler.h"
#include "EditorEditInbox.h"
#include "MainThreadTimer.h"
#include "MeterBlockSender.h"
#include "ModulationEngine.h"
#include "ParamRangeTable.h"
#include "LatencyReporter.h"
#include "ParameterBanks.h"
#include "ProcessGate.h"
#include "StateMailbox.h"
#include "audioeffect.h"

#include <atomic>
#include <cstdint>

namespace Steinberg {
namespace Vst {

class EffProcessor : public AudioEffect {
public:
    EffProcessor();
    ~EffProcessor() override;

    static FUnknown* createInstance(void*) { return static_cast<IAudioProcessor*>(new EffProcessor()); }

    //---IPluginBase---
    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
    tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    //---IConnectionPoint---
    tresult PLUGIN_API connect(IConnectionPoint* other) SMTG_OVERRIDE;
    tresult PLUGIN_API disconnect(IConnectionPoint* other) SMTG_OVERRIDE;
    // Takes the editor's edits that the controller sends for hosts that drop
    // them (EditMessageInbox); every other message goes to the base.
    tresult PLUGIN_API notify(IMessage* message) SMTG_OVERRIDE;
    //---IComponent---
    tresult PLUGIN_API setActive(TBool state) SMTG_OVERRIDE;
    tresult PLUGIN_API setState(IBStream* stream) SMTG_OVERRIDE;
    tresult PLUGIN_API getState(IBStream* stream) SMTG_OVERRIDE;
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) SMTG_OVERRIDE;
    //---IAudioProcessor---
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) SMTG_OVERRIDE;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) SMTG_OVERRIDE;
    uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE;
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) SMTG_OVERRIDE;
    tresult PLUGIN_API process(ProcessData& data) SMTG_OVERRIDE;

    // Hands one stored parameter to its engine setter.
    void applyParameter(int32 id, float plain, float normalized);
    // Hands all 30 stored parameters (IDs 0..29) to the engine again.
    void applyAllParameters();
    // Tells the latency owner what the engine's latency is now; the host hears
    // of a change later, never inside the call that made it (LatencyReporter).
    void checkLatencyChange();
    static bool configureDataExchange(DataExchangeHandler::Config& config, const ProcessSetup& setup);

    // The LFO type that a normalized "Waveform" value stands for.
    static int32 waveformType(float normalized) { return hv::ParameterBanks::waveformType(normalized); }

    // Main thread, outside any call of the host into the processor: makes the
    // longer ring the audio thread asked for and sends a "Look Ahead" that is
    // due. Run by the processor's run-loop timer and by whoever else offers a
    // main-thread tick (the controller, on each meter block it receives).
    void mainThreadTick();

    DataExchangeHandler* dataExchange = nullptr;
    hv::ModulationEngine engine;
    hv::ParamRangeTable rangeTable;
    hv::ParameterBanks banks{rangeTable};
    // The banks' memory under the names the component has always shown (the
    // meter block's readers and the tests know it by them).
    hv::UndoRing* const& activeUndoRing = banks.activeUndoRing;
    hv::UndoRing& undoRingA = banks.undoRingA;
    hv::UndoRing& undoRingB = banks.undoRingB;
    float* const& mirror = banks.mirror;
    float* const& state = banks.state;
    float* const& activeBank = banks.activeBank;
    double tempo = 100.0;
    int64 lastProjectTime = 0;
    int32 lastInputChannels = 0;
    int32 lastOutputChannels = 0;
    int32 lastSideChainChannels = 0;

    OBJ_METHODS(EffProcessor, AudioEffect)
    REFCOUNT_METHODS(AudioEffect)

private:
    // An arrangement the host negotiated while processing; the main thread
    // applies it when processing stops.
    struct PendingBuses {
        bool waiting = false;
        int32 inputs = 0, sideChain = 0, outputs = 0;
    };
    // Main thread, also at the start of the host's calls for hosts that offer
    // no tick at all: the room the audio thread asked for.
    void makeRoom();
    void timerTick();
    void takeMailbox();
    void applyState(const float* values);
    void applySampleRate(double sampleRate);
    void noteSampleRate(double sampleRate);
    // Main thread: the engine's channel counts and the room for them.
    void setChannelCounts(int32 inputs, int32 sideChain, int32 outputs);
    void applyBusCounts(int32 inputs, int32 sideChain, int32 outputs);
    void runEngine(ProcessData& data, int32 blockLength, bool sideChainActive);
    bool processingActive() const { return active.load(std::memory_order_acquire); }

    void createDataExchangeHandler();
    void handleParameterChange(ParamID id, float v, int32 blockLength);
    void applyParameterChanges(IParameterChanges& changes, int32 blockLength);
    // Main thread tick: a due latency change, in a message made now.
    void tellLatencyFromMainThread();
    // Audio thread, at the end of every block: a due latency change when no
    // main-thread tick will tell it, in the message made beforehand.
    void tellLatencyAtBlockEnd(int32 blockLength);
    // Main thread: the message the audio thread sends, made while the host may allocate.
    void prepareProcessMessage();
    bool hasMainThreadTick() const;
    // Whether the calling thread is inside this processor's own process call
    // (a host calling back while it handles what process sent).
    bool calledFromOwnProcess() const;
    // The audio thread's side of the ring hand-over: takes a longer ring the
    // main thread made and reports the lookahead it lets into force.
    void adoptPreparedRing();
    // Main thread: the latency in samples that a state will put in force.
    int32 latencyOfState(const float* values) const;

    hv::StateMailbox mailbox;
    hv::MeterBlockSender meterBlocks{engine.meters, engine.lfo, banks.mirror, banks.state};
    PendingBuses pendingBuses;
    hv::BlockBuffers blockBuffers;
    int32 sideChainBusChannels = 0; // negotiated; the engine gets them while the bus is active
    hv::EditorEditInbox editorEdits;
    float engineSampleRate = 0.0f;               // main thread: the rate the engine plays once set-up is taken
    std::atomic<float> sharedTempo{100.0f};      // `tempo`, for the main thread
    std::atomic<bool> active{false};
    std::atomic<bool> sideChainBusActive{false};
    hv::LatencyReporter latency;
    hv::ProcessGate gate;
    IPtr<IMessage> processLatencyMessage; // made and released on the main thread, with process kept out
    bool insideProcess = false; // touched only by the thread running the engine
    // Nothing has been heard since the activation: the first block plays every
    // setting at once instead of fading to it. (Written with process kept out.)
    bool freshStart = true;
    // The thread inside this processor's process call (0: none), so that a
    // host's call back from there is known on that thread alone.
    std::atomic<std::uintptr_t> processingThread{0};
    MainThreadTimer timer;
};

} // namespace Vst
} // namespace Steinberg
