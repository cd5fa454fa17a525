#include "EffProcessor.h"

#include "DspArrays.h"
#include "ParameterTable.h"
#include "PluginIds.h"
#include "CurrentThread.h"
#include "SafeCast.h"
#include "StreamReads.h"
#include "WaveformList.h"

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace Steinberg {
namespace Vst {

using namespace hv;

namespace {

constexpr uint32 kTickIntervalMs = 16;
constexpr int32 kUndoDepth = 64;
constexpr double kMinimumTempo = 1.0; // BPM
// A waveform the processor sets itself is stored as type / last type.
constexpr float kLastWaveformType = parameterRow(Waveform).range.maximum;

// No exception may reach the host: an allocation that fails on a structural
// change ends the call with an error code and leaves the plug-in working.
template <class Body> tresult guarded(Body&& body)
{
    try {
        return body();
    } catch (...) {
        return kInternalError;
    }
}

bool isOn(float plain) { return plain >= 0.5f; }

// A longer ring made ahead on the main thread. When it cannot be made, the
// previous lookahead stays in force and the audio thread asks again.
template <class Make> void makeRoomQuietly(Make&& make)
{
    try {
        make();
    } catch (...) {
    }
}

} // namespace

EffProcessor::EffProcessor() : timer([this] { mainThreadTick(); })
{
    undoRingA.init(kUndoDepth, kBankSize);
    undoRingB.init(kUndoDepth, kBankSize);
    tempo = 100.0;
    setControllerClass(ControllerClassId);
    createDataExchangeHandler();

    mirror = allocFloats(kMirrorSize);
    state = allocFloats(kStateSlots);
    bankA = state + kFirstBankedId;
    bankB = state + kFirstBankedId + kBankBOffset;
    // Inside 0..1, as a host holds them: what it stores and sends back means the same.
    state[0] = rangeTable.normalizedDefault(0);
    state[1] = rangeTable.normalizedDefault(1);
    for (int32 id = kFirstBankedId; id < kStoredParameterCount; ++id) {
        state[id] = rangeTable.normalizedDefault(id);
        state[id + kBankBOffset] = state[id];
    }
    undoRingA.attach(bankA);
    undoRingB.attach(bankB);
    selectActiveBank();

    MeterExchangeBlock addresses{};
    addresses.elapsedSeconds = &engine.meters.elapsedTotal;
    addresses.parameterMirror = mirror;
    addresses.processorState = state;
    addresses.scopeWriteIndex = &engine.meters.columnWriteIndex;
    addresses.scopeMinimums = engine.meters.columnMinimums;
    addresses.scopeMaximums = engine.meters.columnMaximums;
    LiveProcessorRegistry::add(
        addresses, [](void* self) { static_cast<EffProcessor*>(self)->mainThreadTick(); }, this);
}

EffProcessor::~EffProcessor()
{
    timer.stop();
    LiveProcessorRegistry::remove(state);
    freeArray(&mirror);
    freeArray(&state);
    undoRingB.destroy();
    undoRingA.destroy();
    delete dataExchange;
    dataExchange = nullptr;
}

void EffProcessor::createDataExchangeHandler()
{
    auto* handler = new DataExchangeHandler(this, [](DataExchangeHandler::Config& config, const ProcessSetup& setup) {
        return configureDataExchange(config, setup);
    });
    delete dataExchange;
    dataExchange = handler;
    currentBlock = {nullptr, 0, InvalidDataExchangeBlockID};
}

bool EffProcessor::configureDataExchange(DataExchangeHandler::Config& config, const ProcessSetup&)
{
    config.blockSize = sizeof(MeterExchangeBlock);
    config.numBlocks = kMeterQueueBlocks;
    config.alignment = 0;
    config.userContextID = 0;
    return true;
}

void EffProcessor::selectActiveBank()
{
    const bool bankAActive = selectsBankA(state[0]);
    activeBank = bankAActive ? state : state + kBankBOffset;
    activeUndoRing = bankAActive ? &undoRingA : &undoRingB;
}

// ---- set-up (main thread) ----

tresult PLUGIN_API EffProcessor::initialize(FUnknown* context)
{
    return guarded([&]() -> tresult {
        const tresult result = AudioEffect::initialize(context);
        if (result != kResultOk)
            return result;
        addAudioInput(STR16("Stereo In"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
        addAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
        addAudioInput(STR16("Stereo Aux In"), SpeakerArr::kStereo, kAux, 0);
        selectActiveBank();
        engine.reserveChannels(2, 2, 2);
        engine.setSampleRate(static_cast<float>(processSetup.sampleRate));
        noteSampleRate(processSetup.sampleRate);
        engine.setTempo(static_cast<float>(tempo));
        setChannelCounts(2, 2, 2); // the buses' own arrangements, until the host negotiates others
        applyAllParameters();
        engine.reserveLookahead();
        engine.applySettingsNow();
        undoRingA.setInterval(static_cast<float>(processSetup.sampleRate));
        undoRingB.setInterval(static_cast<float>(processSetup.sampleRate));
        publishLatency();
        // A main-thread tick for what process leaves behind: the run loop of
        // the context the factory got, else the one this instance got, else
        // one that an open editor lends (hosts that offer it only there).
        if (!timer.start(moduleHostContext(), kTickIntervalMs) && !timer.start(context, kTickIntervalMs))
            timer.startOnLentRunLoop(kTickIntervalMs);
        return kResultOk;
    });
}

tresult PLUGIN_API EffProcessor::terminate()
{
    timer.stop();
    processLatencyMessage = nullptr;
    const tresult result = AudioEffect::terminate();
    // The buses are gone; the next initialize makes the side chain anew, inactive.
    sideChainBusActive.store(false, std::memory_order_release);
    return result;
}

tresult PLUGIN_API EffProcessor::setupProcessing(ProcessSetup& setup)
{
    // A rate that is no positive number is refused; the previous set-up stays.
    if (!(setup.sampleRate > 0.0) || !std::isfinite(setup.sampleRate))
        return kInvalidArgument;
    return guarded([&]() -> tresult {
        mainThreadTick();
        if (processingActive()) {
            // The audio thread takes the room for the new rate's second of
            // ring together with the rate, and allocates nothing.
            makeRoomQuietly([&] { engine.offerRoomForSampleRate(static_cast<float>(setup.sampleRate)); });
            post([&](Mailbox& m) {
                m.hasSampleRate = true;
                m.sampleRate = setup.sampleRate;
            });
        } else {
            applySampleRate(setup.sampleRate);
        }
        noteSampleRate(setup.sampleRate);
        return AudioEffect::setupProcessing(setup);
    });
}

void EffProcessor::noteSampleRate(double sampleRate)
{
    // The engine keeps its rate when given one that is no positive number.
    const float hz = static_cast<float>(sampleRate);
    if (hz > 0.0f && isFinite(hz))
        engineSampleRate = hz;
}

void EffProcessor::applySampleRate(double sampleRate)
{
    const float previous = engine.sampleRateApplied;
    engine.setSampleRate(static_cast<float>(sampleRate));
    if (!insideProcess)
        engine.reserveLookahead(); // the main thread, nothing processing
    undoRingA.setInterval(static_cast<float>(sampleRate));
    undoRingB.setInterval(static_cast<float>(sampleRate));
    publishLatency();
    // The host reads the latency again after a new rate; what it knows now is
    // the latency at this rate, so later changes compare against that.
    if (engine.sampleRateApplied != previous)
        latencyReport.assume(latencyNow.load());
}

tresult PLUGIN_API EffProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                    SpeakerArrangement* outputs, int32 numOuts)
{
    return guarded([&]() -> tresult {
        const tresult result = AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
        auto channels = [](SpeakerArrangement* list, int32 count, int32 index) {
            return list != nullptr && index < count ? SpeakerArr::getChannelCount(list[index]) : 0;
        };
        const int32 in = channels(inputs, numIns, 0);
        const int32 side = channels(inputs, numIns, 1);
        const int32 out = channels(outputs, numOuts, 0);
        if (processingActive()) {
            // The API asks for a new arrangement only while inactive. Until
            // processing stops the audio thread plays the one it has, and
            // never makes room for another.
            pendingBuses = {true, in, side, out};
        } else {
            applyBusCounts(in, side, out);
        }
        return result;
    });
}

void EffProcessor::setChannelCounts(int32 inputs, int32 sideChain, int32 outputs)
{
    engine.reserveChannels(inputs, sideChain, outputs);
    blockBuffers.reserve(inputs, sideChain, outputs);
    engine.setInputChannels(inputs);
    engine.setSideChainChannels(sideChain);
    engine.setOutputChannels(outputs);
    lastInputChannels = engine.inputChannels;
    lastOutputChannels = engine.outputChannels;
    lastSideChainChannels = engine.sideChainChannels;
    sideChainBusChannels = engine.sideChainChannels;
}

void EffProcessor::applyBusCounts(int32 inputs, int32 sideChain, int32 outputs)
{
    setChannelCounts(inputs, sideChain, outputs);
    engine.applySettingsNow();
}

tresult PLUGIN_API EffProcessor::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
    const tresult result = AudioEffect::activateBus(type, dir, index, state);
    if (result == kResultTrue && type == kAudio && dir == kInput && index == 1)
        sideChainBusActive.store(state != 0, std::memory_order_release);
    return result;
}

tresult PLUGIN_API EffProcessor::setActive(TBool on)
{
    return guarded([&]() -> tresult {
        // A host that deactivates and reactivates inside the restart that our
        // own process asked for (Ardour 6.9-7.2 without a main-thread tick)
        // only re-reads the latency: processing goes on unchanged, and the
        // queue, the rings and the messages are not remade on the audio thread.
        if (calledFromOwnProcess())
            return AudioEffect::setActive(on);
        if (on) {
            prepareProcessMessage();
            if (dataExchange != nullptr)
                dataExchange->onActivate(processSetup);
            // The last room the audio thread asked for, made now. A host
            // without any main-thread tick would never make room while
            // processing: it gets the ring for the longest synced lookahead at
            // the current tempo up front, and more at its next main-thread call.
            engine.reserveLookahead();
            if (!hasMainThreadTick())
                engine.reserveSyncedLookahead();
            checkLatencyChange();
            active.store(true, std::memory_order_release);
        } else {
            active.store(false, std::memory_order_release);
            // Whatever the audio thread did not take any more is applied here.
            takeMailbox();
            if (pendingBuses.waiting) {
                applyBusCounts(pendingBuses.inputs, pendingBuses.sideChain, pendingBuses.outputs);
                pendingBuses.waiting = false;
            }
            if (dataExchange != nullptr)
                dataExchange->onDeactivate();
            currentBlock = {nullptr, 0, InvalidDataExchangeBlockID};
        }
        return AudioEffect::setActive(on);
    });
}

tresult PLUGIN_API EffProcessor::connect(IConnectionPoint* other)
{
    return guarded([&]() -> tresult {
        const tresult result = AudioEffect::connect(other);
        if (result != kResultOk)
            return result;
        createDataExchangeHandler();
        dataExchange->onConnect(other, getHostContext());
        prepareProcessMessage();
        return kResultOk;
    });
}

tresult PLUGIN_API EffProcessor::disconnect(IConnectionPoint* other)
{
    return guarded([&]() -> tresult {
        if (dataExchange != nullptr) {
            dataExchange->onDisconnect(other);
            delete dataExchange;
            dataExchange = nullptr;
            currentBlock = {nullptr, 0, InvalidDataExchangeBlockID};
        }
        processLatencyMessage = nullptr;
        return AudioEffect::disconnect(other);
    });
}

tresult PLUGIN_API EffProcessor::notify(IMessage* message)
{
    return guarded([&]() -> tresult {
        if (message == nullptr)
            return kInvalidArgument;
        const FIDString id = message->getMessageID();
        if (id == nullptr || std::strcmp(id, hv::EditorEditInbox::kMessageId) != 0)
            return AudioEffect::notify(message);
        IAttributeList* attributes = message->getAttributes();
        int64 param = -1;
        double value = 0.0;
        if (attributes == nullptr || attributes->getInt(hv::EditorEditInbox::kParamIdAttribute, param) != kResultOk
            || attributes->getFloat(hv::EditorEditInbox::kValueAttribute, value) != kResultOk)
            return kInvalidArgument;
        return editorEdits.post(param, value) ? kResultOk : kInvalidArgument;
    });
}

tresult PLUGIN_API EffProcessor::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API EffProcessor::getLatencySamples()
{
    // A state restored while processing waits for the audio thread's next
    // block; the host already gets the latency it brings. (Hosts may ask from
    // more than one thread.)
    const uint64_t posted = postedStateSerial.load(std::memory_order_acquire);
    if (appliedStateSerial.load(std::memory_order_acquire) < posted)
        return postedLatency.load(std::memory_order_relaxed);
    return latencyNow.load(std::memory_order_acquire);
}

// ---- state ----

tresult PLUGIN_API EffProcessor::setState(IBStream* stream)
{
    return guarded([&]() -> tresult {
        if (stream == nullptr)
            return kResultFalse;
        float values[kStateSlots];
        if (!readFloatsLE(stream, values, kStateSlots))
            return kResultFalse;
        limitState(values);
        mainThreadTick();
        if (processingActive()) {
            // The ring for the restored lookahead is made here and handed over
            // with the state, and its latency is reported at once.
            const int32 restored = lookaheadOfState(values);
            makeRoomQuietly([&] { engine.offerRoomForLookahead(restored); });
            std::copy(values, values + kStateSlots, postedState);
            postedLatency.store(static_cast<uint32>(restored), std::memory_order_relaxed);
            const uint64_t serial = postedStateSerial.fetch_add(1, std::memory_order_release) + 1;
            post([&](Mailbox& m) {
                m.hasState = true;
                std::copy(values, values + kStateSlots, m.stateValues);
                m.stateSerial = serial;
            });
            sendLatencyMessageIfChanged(static_cast<uint32>(restored));
        } else {
            applyState(values);
        }
        return kResultOk;
    });
}

void EffProcessor::applyState(const float* values)
{
    beginStateWrite();
    for (int32 slot = 0; slot < kStateSlots; ++slot)
        storeSlot(slot, values[slot]);
    endStateWrite();
    selectActiveBank();
    undoRingA.tick(0, true);
    undoRingB.tick(0, true);
    engine.setTempo(static_cast<float>(tempo));
    // One check once the whole state is in force: a lookahead half applied
    // is no latency the host should hear of.
    latencyChecksHeld = true;
    applyAllParameters();
    if (!insideProcess)
        engine.reserveLookahead(); // the main thread, nothing processing
    engine.applySettingsNow();
    latencyChecksHeld = false;
    checkLatencyChange();
}

tresult PLUGIN_API EffProcessor::getState(IBStream* stream)
{
    return guarded([&]() -> tresult {
        if (stream == nullptr)
            return kResultFalse;
        mainThreadTick();
        float values[kStateSlots];
        if (processingActive()) {
            // The rings belong to the audio thread now; it records both banks
            // at its next block. The values written are one consistent state:
            // the one still waiting for the audio thread, if any.
            post([](Mailbox& m) { m.tickRings = true; });
            uint64_t applied = 0;
            readStateSnapshot(values, &applied);
            if (applied < postedStateSerial.load(std::memory_order_relaxed))
                std::copy(postedState, postedState + kStateSlots, values);
        } else {
            undoRingA.tick(0, true);
            undoRingB.tick(0, true);
            std::copy(state, state + kStateSlots, values);
        }
        IBStreamer streamer(stream, kLittleEndian);
        for (float v : values)
            if (!streamer.writeFloat(v))
                return kResultFalse;
        return kResultOk;
    });
}

void EffProcessor::beginStateWrite()
{
    const uint32_t s = stateSequence.load(std::memory_order_relaxed);
    stateSequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

void EffProcessor::endStateWrite() { stateSequence.fetch_add(1, std::memory_order_release); }

// A sequence lock: the audio thread makes the count odd while it changes the
// state; a read that saw an odd count, or a count that moved, is repeated.
void EffProcessor::readStateSnapshot(float* out, uint64_t* appliedSerial) const
{
    for (;;) {
        const uint32_t before = stateSequence.load(std::memory_order_acquire);
        if ((before & 1u) == 0) {
            for (int32 slot = 0; slot < kStateSlots; ++slot)
                out[slot] = loadShared(&state[slot]);
            *appliedSerial = appliedStateSerial.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (stateSequence.load(std::memory_order_relaxed) == before)
                return;
        }
        std::this_thread::yield();
    }
}

// ---- the hand-over to the audio thread ----

template <class Fill> void EffProcessor::post(Fill&& fill)
{
    for (;;) {
        uint32_t stage = mailbox.stage.load(std::memory_order_acquire);
        if (stage != 3 && stage != 1 &&
            mailbox.stage.compare_exchange_weak(stage, 1, std::memory_order_acquire, std::memory_order_relaxed))
            break;
        std::this_thread::yield(); // the audio thread is copying it out: a few hundred nanoseconds
    }
    fill(mailbox);
    mailbox.stage.store(2, std::memory_order_release);
}

void EffProcessor::takeMailbox()
{
    uint32_t full = 2;
    if (!mailbox.stage.compare_exchange_strong(full, 3, std::memory_order_acquire, std::memory_order_relaxed))
        return;
    Mailbox& m = mailbox;
    const bool hasSampleRate = m.hasSampleRate;
    const double sampleRate = m.sampleRate;
    const bool hasState = m.hasState;
    float values[kStateSlots];
    std::copy(m.stateValues, m.stateValues + kStateSlots, values);
    const uint64_t serial = m.stateSerial;
    const bool tickRings = m.tickRings;
    m.hasSampleRate = m.hasState = m.tickRings = false;
    mailbox.stage.store(0, std::memory_order_release);

    // Room the main thread made for what the mailbox brings.
    adoptPreparedRing();

    if (hasSampleRate)
        applySampleRate(sampleRate);
    if (hasState) {
        applyState(values);
        appliedStateSerial.store(serial, std::memory_order_release);
    }
    if (tickRings) {
        undoRingA.tick(0, true);
        undoRingB.tick(0, true);
    }
}

// ---- parameters ----

int32 EffProcessor::waveformType(float normalized) { return waveformTypeOfEntry(waveformEntry(normalized)); }

float EffProcessor::storedValue(int32 id, float v) const
{
    // What the processor keeps is what it plays, inside 0..1 as a host holds
    // it. NaN means nothing: "AB" keeps the bank it selects, the rest the default.
    if (v != v)
        return id == AB ? 1.0f : rangeTable.normalizedDefault(id);
    if (v < 0.0f)
        v = 0.0f;
    else if (v > 1.0f)
        v = 1.0f; // a value inside, -0 included, stays as it came
    if (id == Waveform && isWaveformSeparator(waveformEntry(v)))
        return static_cast<float>(waveformType(v)) / kLastWaveformType; // as the steps store a type
    return v;
}

void EffProcessor::limitState(float* values) const
{
    for (int32 slot = 0; slot < kStateSlots; ++slot)
        values[slot] = storedValue(slot < kStoredParameterCount ? slot : slot - kBankBOffset, values[slot]);
}

void EffProcessor::applyParameter(int32 id, float plain, float normalized)
{
    // The engine hears nothing beyond a parameter's range, whatever a damaged
    // state or a host stored; the stored value itself stays as it came.
    if (id >= 0 && id < ParamRangeTable::kRows)
        plain = rangeTable.limitPlain(id, plain);
    switch (id) {
    case Bypass: engine.setBypass(isOn(plain)); break;
    case MonitorTrigger: engine.setMonitorTrigger(isOn(plain)); break;
    case LinkChannels: engine.setLinkChannels(isOn(plain)); break;
    case Duck: engine.setDuck(isOn(plain)); break;
    case Oversampling: engine.setOversampling(truncToInt(plain)); break;
    case Waveform: engine.setWaveform(truncToInt(plain)); break;
    case OutputGain: engine.setOutputGain(plain); break;
    case TriggerLevel: engine.setTriggerLevel(plain); break;
    case Threshold: engine.setThreshold(plain); break;
    case Depth: engine.setDepth(plain); break;
    case LFOSync: engine.setLfoSync(isOn(plain)); break;
    case LFORate: engine.setLfoRate(plain); break;
    case LFONotes: engine.setLfoNotes(plain); break;
    case LFOPhase: engine.setLfoPhase(plain); break;
    case LFOShape: engine.setLfoShape(plain); break;
    case OnsetDelaySync: engine.setOnsetDelaySync(isOn(plain)); break;
    case OnsetDelayTime: engine.setOnsetDelayTime(plain); break;
    case OnsetDelayNotes: engine.setOnsetDelayNotes(plain); break;
    case NumberOfCycles: engine.setNumberOfCycles(plain); break;
    case CycleMode: engine.setCycleMode(truncToInt(plain)); break;
    case LookaheadSync:
        engine.setLookaheadSync(isOn(plain));
        checkLatencyChange();
        break;
    case LookaheadTime:
        engine.setLookaheadTime(plain);
        checkLatencyChange();
        break;
    case LookaheadNotes:
        engine.setLookaheadNotes(plain);
        checkLatencyChange();
        break;
    case LoCut: engine.setLoCut(plain, normalized > 0.0f); break;
    case HiCut: engine.setHiCut(plain, normalized < 1.0f); break;
    case ScopeSync: engine.setScopeSync(isOn(plain)); break;
    case ScrollTime: engine.setScrollTime(plain); break;
    case ScrollNotes: engine.setScrollNotes(plain); break;
    default: break;
    }
}

float EffProcessor::plainValue(int32 id, const float* values) const
{
    // Limited as applyParameter limits it, so a restored state's latency is
    // the one the engine will play.
    return id == Waveform ? static_cast<float>(waveformType(values[id]))
                          : rangeTable.limitPlain(id, rangeTable.toPlayedPlain(id, values[id]));
}

int32 EffProcessor::lookaheadOfState(const float* values) const
{
    const float* bank = selectsBankA(values[0]) ? values : values + kBankBOffset;
    return ModulationEngine::lookaheadSamplesFor(isOn(plainValue(LookaheadSync, bank)), plainValue(LookaheadTime, bank),
                                                 plainValue(LookaheadNotes, bank),
                                                 sharedTempo.load(std::memory_order_relaxed), engineSampleRate);
}

void EffProcessor::applyAllParameters()
{
    for (int32 id = 0; id < kStoredParameterCount; ++id) {
        const float* values = id < kFirstBankedId ? state : activeBank;
        applyParameter(id, plainValue(id, values), values[id]);
    }
}

// ---- latency ----

void EffProcessor::publishLatency()
{
    latencyNow.store(static_cast<uint32>(std::max(engine.latencySamples(), 0)), std::memory_order_release);
}

bool EffProcessor::hasMainThreadTick() const
{
    // A host with a data-exchange queue of its own delivers every meter block
    // to the controller on the main thread, and the controller ticks us there.
    return timer.ticking() || (dataExchange != nullptr && dataExchange->usesHostQueue());
}

void EffProcessor::checkLatencyChange()
{
    if (latencyChecksHeld)
        return;
    publishLatency();
    if (insideProcess) {
        // Told at the block's end, coalesced with the changes of later blocks.
        latencyReport.noteInForce(latencyNow.load(std::memory_order_relaxed));
        return;
    }
    sendLatencyMessageIfChanged(latencyNow.load(std::memory_order_acquire));
}

void EffProcessor::sendLatencyMessageIfChanged(uint32 latency)
{
    // Recorded as told before anything is called that may call back.
    uint32 previous = 0;
    if (!latencyReport.claim(latency, previous))
        return;
    IMessage* message = allocateMessage();
    if (message == nullptr) {
        latencyReport.unclaim(latency, previous); // the next check tries again
        return;
    }
    message->setMessageID("Look Ahead");
    sendMessage(message);
    message->release();
}

void EffProcessor::prepareProcessMessage()
{
    if (processLatencyMessage != nullptr)
        return;
    if (IMessage* message = allocateMessage()) {
        message->setMessageID("Look Ahead");
        processLatencyMessage = owned(message);
    }
}

void EffProcessor::reportLatencyFromProcess(int32 blockLength)
{
    latencyReport.advance(blockLength, engine.sampleRateApplied);
    // The tick tells the host on the main thread. Without one (or once the
    // editor that lent it has closed) only this thread can, with the message
    // made beforehand; without that message the next main-thread call does.
    if (!latencyReport.isDue() || hasMainThreadTick() || processLatencyMessage == nullptr)
        return;
    if (!latencyReport.takeDue())
        return;
    uint32 previous = 0;
    if (latencyReport.claim(latencyNow.load(std::memory_order_relaxed), previous))
        sendMessage(processLatencyMessage);
}

void EffProcessor::mainThreadTick()
{
    makeRoomQuietly([&] { engine.prepareRequestedRing(); });
    if (latencyReport.takeDue())
        sendLatencyMessageIfChanged(getLatencySamples());
}

bool EffProcessor::calledFromOwnProcess() const
{
    return processingThread.load(std::memory_order_relaxed) == currentThreadToken();
}

void EffProcessor::adoptPreparedRing()
{
    if (engine.takePreparedRing())
        checkLatencyChange();
}

// ---- the audio block ----

void EffProcessor::handleParameterChange(ParamID id, float v, int32 blockLength)
{
    switch (id) {
    case AB: {
        const float* before = activeBank;
        storeSlot(0, v < 0.5f ? 0.0f : 1.0f);
        selectActiveBank();
        applyAllParameters();
        // Another bank changes everything at once: it passes through the
        // output fade. The same bank again changes nothing and plays on.
        if (activeBank != before)
            engine.startOutputModeFade();
        return;
    }
    case Bypass:
        storeSlot(1, storedValue(Bypass, v));
        applyParameter(Bypass, state[1], state[1]);
        return;
    case LFOMenu:
    case OnsetDelayMenu:
    case ScrollMenu:
    case LookaheadMenu: {
        const int32 note = noteOfMenu(id);
        storeShared(&mirror[id], v);
        storeShared(&activeBank[note], storedValue(note, v));
        applyParameter(note, plainValue(note, activeBank), v);
        return;
    }
    case IncreaseCycles:
    case DecreaseCycles: {
        const float count = rangeTable.toPlainAt(NumberOfCycles, activeBank);
        const float stepped = id == IncreaseCycles ? std::fmin(count + 1.0f, rangeTable.maximums[NumberOfCycles])
                                                   : std::fmax(count - 1.0f, rangeTable.minimums[NumberOfCycles]);
        storeShared(&activeBank[NumberOfCycles], rangeTable.toNormalized(NumberOfCycles, stepped));
        applyParameter(NumberOfCycles, stepped, v);
        return;
    }
    case NextWaveform:
    case PreviousWaveform: {
        const int32 type = waveformType(activeBank[Waveform]);
        const int32 stepped = id == NextWaveform
                                  ? std::min(type + 1, truncToInt(rangeTable.maximums[Waveform]))
                                  : std::max(type - 1, truncToInt(rangeTable.minimums[Waveform]));
        storeShared(&activeBank[Waveform], static_cast<float>(stepped) / kLastWaveformType);
        applyParameter(Waveform, static_cast<float>(stepped), v);
        return;
    }
    case Undo:
    case Redo: {
        activeUndoRing->tick(blockLength, true);
        float* bank = activeBank + kFirstBankedId;
        float before[kBankSize];
        std::copy(bank, bank + kBankSize, before);
        if (id == Undo)
            activeUndoRing->undo();
        else
            activeUndoRing->redo();
        applyAllParameters();
        // A step that restored other values changes the whole bank at once,
        // like a bank switch; one that found nothing to restore plays on.
        if (std::memcmp(before, bank, sizeof(before)) != 0)
            engine.startOutputModeFade();
        return;
    }
    case Paste: {
        const bool fromA = selectsBankA(state[0]);
        float* from = fromA ? bankA : bankB;
        float* to = fromA ? bankB : bankA;
        for (int32 i = 0; i < kBankSize; ++i)
            storeShared(&to[i], from[i]);
        storeSlot(0, fromA ? 1.0f : 0.0f);
        selectActiveBank();
        activeUndoRing->tick(blockLength, true);
        return;
    }
    default:
        break;
    }
    if (id < static_cast<ParamID>(kFirstBankedId) || id >= static_cast<ParamID>(kStoredParameterCount))
        return;

    // The mirror keeps the host's value, so a value stored otherwise (a
    // separator, a value beyond 0..1) is reported back to the host.
    storeShared(&activeBank[id], storedValue(static_cast<int32>(id), v));
    const float plain = plainValue(static_cast<int32>(id), activeBank);
    // "LoCut" never lies above "HiCut": moving one past the other pulls it
    // along. The partner's mirror entry stays, so the controller reports it.
    if (id == LoCut && activeBank[LoCut] > activeBank[HiCut]) {
        storeShared(&activeBank[HiCut], activeBank[LoCut]);
        engine.setHiCut(plainValue(HiCut, activeBank), activeBank[HiCut] < 1.0f);
    } else if (id == HiCut && activeBank[HiCut] < activeBank[LoCut]) {
        storeShared(&activeBank[LoCut], activeBank[HiCut]);
        engine.setLoCut(plainValue(LoCut, activeBank), activeBank[LoCut] > 0.0f);
    }
    storeShared(&mirror[id], v == v ? v : 0.0f); // NaN: what the controller made of it
    applyParameter(static_cast<int32>(id), plain, activeBank[id]);
}

tresult PLUGIN_API EffProcessor::process(ProcessData& data)
{
    // A host may call process from within process (a restart it serves at once).
    const std::uintptr_t outerThread = processingThread.load(std::memory_order_relaxed);
    processingThread.store(currentThreadToken(), std::memory_order_relaxed);
    insideProcess = true;
    guarded([&]() -> tresult {
        adoptPreparedRing();
        takeMailbox();
        const int32 blockLength = std::max(data.numSamples, 0);

        beginStateWrite();
        if (data.processContext != nullptr && (data.processContext->state & ProcessContext::kTempoValid) != 0) {
            const double hostTempo = data.processContext->tempo;
            // Below 1 BPM (or no number) is no tempo a host means: it would
            // ask for a lookahead of minutes. The last usable one stays.
            if (hostTempo >= kMinimumTempo && std::isfinite(hostTempo) && hostTempo != tempo) {
                tempo = hostTempo;
                sharedTempo.store(static_cast<float>(tempo), std::memory_order_relaxed);
                engine.setTempo(static_cast<float>(tempo));
                checkLatencyChange();
            }
        }
        if (IParameterChanges* changes = data.inputParameterChanges) {
            const int32 queues = changes->getParameterCount();
            for (int32 q = 0; q < queues; ++q) {
                IParamValueQueue* queue = changes->getParameterData(q);
                if (queue == nullptr)
                    continue;
                const int32 points = queue->getPointCount();
                if (points <= 0)
                    continue;
                int32 offset = 0;
                ParamValue value = 0.0;
                if (queue->getPoint(points - 1, offset, value) != kResultOk)
                    continue;
                // A late copy of an edit that came by message has acted already.
                if (editorEdits.takeHostPoint(queue->getParameterId(), value))
                    handleParameterChange(queue->getParameterId(), static_cast<float>(value), blockLength);
            }
        }
        // The editor's edits that the host did not pass on, as if its queues had carried them.
        editorEdits.deliver(blockLength, engine.sampleRateApplied,
                            [&](int32 id, float v) { handleParameterChange(static_cast<ParamID>(id), v, blockLength); });
        endStateWrite();
        reportLatencyFromProcess(blockLength);

        // A block without an output to write (a flush of parameter changes,
        // a bus without channels) leaves the audio as it stands.
        if (data.numOutputs <= 0 || data.outputs == nullptr || data.outputs[0].numChannels <= 0
            || data.outputs[0].channelBuffers32 == nullptr || data.symbolicSampleSize != kSample32)
            return kResultOk;
        const bool sideChainActive = data.numInputs >= 2 && data.inputs != nullptr
                                     && sideChainBusActive.load(std::memory_order_acquire);
        const int32 sideChain = sideChainActive ? sideChainBusChannels : 0;
        if (sideChain != lastSideChainChannels) {
            engine.setSideChainChannels(sideChain);
            lastSideChainChannels = sideChain;
        }
        if (data.processContext != nullptr) {
            engine.setTransportMoving(data.processContext->projectTimeSamples != lastProjectTime);
            lastProjectTime = data.processContext->projectTimeSamples;
        }
        runEngine(data, blockLength, sideChainActive);
        activeUndoRing->tick(blockLength, false);
        sendMeterBlock(sideChainActive ? 1.0f : 0.0f);
        return kResultOk;
    });
    insideProcess = false;
    processingThread.store(outerThread, std::memory_order_relaxed);
    return kResultOk;
}

// The engine over the block, on the channel counts negotiated: a missing
// input channel (the main input absent, a null pointer) plays silence, a
// missing output channel is skipped, and extra channels are ignored on the
// inputs and silent on the output.
void EffProcessor::runEngine(ProcessData& data, int32 blockLength, bool sideChainActive)
{
    const bool hasInput = data.numInputs >= 1 && data.inputs != nullptr;
    const AudioBusBuffers noBus{};
    const AudioBusBuffers& mainIn = hasInput ? data.inputs[0] : noBus;
    const AudioBusBuffers& side = sideChainActive ? data.inputs[1] : noBus;
    const AudioBusBuffers& mainOut = data.outputs[0];
    blockBuffers.lay(mainIn.channelBuffers32, mainIn.numChannels, side.channelBuffers32, side.numChannels,
                     mainOut.channelBuffers32, mainOut.numChannels, engine.inputChannels, engine.sideChainChannels,
                     engine.outputChannels);
    int32 done = 0;
    do {
        const int32 n = blockBuffers.pass(done, blockLength);
        engine.processBlock(blockBuffers.sideChain(), blockBuffers.input(), blockBuffers.output(), n);
        done += n;
    } while (done < blockLength);
    for (int32 c = engine.outputChannels; c < mainOut.numChannels; ++c)
        if (float* extra = mainOut.channelBuffers32[c])
            std::fill_n(extra, blockLength, 0.0f);
}

void EffProcessor::sendMeterBlock(float sideChainStatus)
{
    MeterScope& meters = engine.meters;
    if (!meters.metersLatched)
        return;
    meters.metersLatched = false;
    if (dataExchange == nullptr)
        return;
    if (currentBlock.blockID == InvalidDataExchangeBlockID)
        currentBlock = dataExchange->getCurrentOrNewBlock();
    if (currentBlock.blockID == InvalidDataExchangeBlockID || currentBlock.data == nullptr)
        return;
    MeterExchangeBlock block{};
    block.elapsedSeconds = &meters.elapsedTotal;
    block.inputPeakLeft = meters.latchedInLeft;
    block.inputPeakRight = meters.latchedInRight;
    block.outputPeakLeft = meters.latchedOutLeft;
    block.outputPeakRight = meters.latchedOutRight;
    block.lfoValueLeft = engine.lfo.published0;
    block.lfoValueRight = engine.lfo.published1;
    block.sideChainStatus = sideChainStatus;
    block.parameterMirror = mirror;
    block.processorState = state;
    block.scopeRescaled = meters.historyRescaled ? 1 : 0;
    meters.historyRescaled = false;
    block.scopeWriteIndex = &meters.columnWriteIndex;
    block.scopeMinimums = meters.columnMinimums;
    block.scopeMaximums = meters.columnMaximums;
    std::memcpy(currentBlock.data, &block, sizeof(block));
    dataExchange->sendCurrentBlock();
    currentBlock = dataExchange->getCurrentOrNewBlock();
}

} // namespace Vst
} // namespace Steinberg
