#pragma once
// The plug-in's VST 3 audio processor: buses, the host's parameter changes,
// the A/B banks with undo, the stored state, latency and meter data around
// the modulation engine.
#include "BlockBuffers.h"
#include "DataExchangeHandler.h"
#include "EditorEditInbox.h"
#include "LatencyReport.h"
#include "MainThreadTimer.h"
#include "MeterExchangeBlock.h"
#include "ModulationEngine.h"
#include "ParamRangeTable.h"
#include "ProcessorState.h"
#include "SharedMemory.h"
#include "UndoRing.h"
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
    // Reports a changed latency to the controller with "Look Ahead"; inside
    // process the report waits for the block's end and is coalesced (LatencyReport).
    void checkLatencyChange();
    static bool configureDataExchange(DataExchangeHandler::Config& config, const ProcessSetup& setup);

    // The LFO type that a normalized "Waveform" value stands for.
    static int32 waveformType(float normalized);

    // Main thread: does what the audio thread left for it: makes the longer
    // ring it asked for and sends a "Look Ahead" that is due. Run by the processor's
    // run-loop timer, by whoever else offers a main-thread tick (the
    // controller, on each meter block it receives), and at the start of the
    // host's main-thread calls, for hosts that offer no tick at all.
    void mainThreadTick();

    DataExchangeHandler* dataExchange = nullptr;
    DataExchangeBlock currentBlock{nullptr, 0, InvalidDataExchangeBlockID};
    hv::ModulationEngine engine;
    hv::ParamRangeTable rangeTable;
    hv::UndoRing* activeUndoRing = nullptr;
    hv::UndoRing undoRingA;
    hv::UndoRing undoRingB;
    float* mirror = nullptr;
    float* state = nullptr;
    float* activeBank = nullptr;
    float* bankA = nullptr;
    float* bankB = nullptr;
    double tempo = 100.0;
    int64 lastProjectTime = 0;
    int32 lastInputChannels = 0;
    int32 lastOutputChannels = 0;
    int32 lastSideChainChannels = 0;

    OBJ_METHODS(EffProcessor, AudioEffect)
    REFCOUNT_METHODS(AudioEffect)

private:
    // Changes that reach the processor on the main thread while the audio
    // thread may be processing. They wait here and the audio thread applies
    // them at the start of its next block. `stage` hands the slot over:
    // 0 empty, 1 the main thread fills it, 2 full, 3 the audio thread empties it.
    // The audio thread never waits: it takes the slot only when it is full.
    struct Mailbox {
        std::atomic<uint32_t> stage{0};
        bool hasState = false;
        float stateValues[hv::kStateSlots] = {};
        uint64_t stateSerial = 0;
        bool hasSampleRate = false;
        double sampleRate = 0.0;
        bool tickRings = false;
    };
    // An arrangement the host negotiated while processing; the main thread
    // applies it when processing stops.
    struct PendingBuses {
        bool waiting = false;
        int32 inputs = 0, sideChain = 0, outputs = 0;
    };
    template <class Fill> void post(Fill&& fill);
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
    void selectActiveBank();
    void handleParameterChange(ParamID id, float v, int32 blockLength);
    void sendMeterBlock(float sideChainStatus);
    void publishLatency();
    void sendLatencyMessageIfChanged(uint32 latency);
    // Audio thread, once per block: tells the host of a due latency change when
    // no main-thread tick will, with the message made beforehand.
    void reportLatencyFromProcess(int32 blockLength);
    // Main thread: the message the audio thread sends, made while the host may allocate.
    void prepareProcessMessage();
    bool hasMainThreadTick() const;
    // Whether the calling thread is inside this processor's own process call
    // (a host calling back while it handles what process sent).
    bool calledFromOwnProcess() const;
    // The audio thread's side of the ring hand-over: takes a longer ring the
    // main thread made and reports the lookahead it lets into force.
    void adoptPreparedRing();
    // The plain value of a stored parameter as the engine receives it.
    float plainValue(int32 id, const float* values) const;
    // The value the processor keeps for a stored parameter's normalized value:
    // inside 0..1 and standing for what it plays (see storedValue's comments).
    float storedValue(int32 id, float v) const;
    // storedValue for each of a state's 58 slots.
    void limitState(float* values) const;
    // Main thread: the lookahead in samples that a state will put in force.
    int32 lookaheadOfState(const float* values) const;

    // Consistent reads of the state while the audio thread may change it.
    void beginStateWrite();
    void endStateWrite();
    void readStateSnapshot(float* out, uint64_t* appliedSerial) const;
    void storeSlot(int32 slot, float value) { hv::storeShared(&state[slot], value); }

    Mailbox mailbox;
    PendingBuses pendingBuses;
    hv::BlockBuffers blockBuffers;
    int32 sideChainBusChannels = 0; // negotiated; the engine gets them while the bus is active
    hv::EditorEditInbox editorEdits;
    std::atomic<uint32_t> stateSequence{0};
    std::atomic<uint64_t> appliedStateSerial{0};
    std::atomic<uint64_t> postedStateSerial{0};  // written on the main thread
    float postedState[hv::kStateSlots] = {};     // main thread: the last state posted
    std::atomic<uint32> postedLatency{0};        // the latency of the last state posted
    float engineSampleRate = 0.0f;               // main thread: the rate the engine plays once set-up is taken
    std::atomic<float> sharedTempo{100.0f};      // `tempo`, for the main thread
    std::atomic<bool> active{false};
    std::atomic<bool> sideChainBusActive{false};
    std::atomic<uint32> latencyNow{0};
    hv::LatencyReport latencyReport;
    IPtr<IMessage> processLatencyMessage; // made and released on the main thread
    bool insideProcess = false; // touched only by the thread running the engine
    // The thread inside this processor's process call (0: none), so that a
    // host's call back from there is known on that thread alone.
    std::atomic<std::uintptr_t> processingThread{0};
    bool latencyChecksHeld = false; // the same
    MainThreadTimer timer;
};

} // namespace Vst
} // namespace Steinberg
