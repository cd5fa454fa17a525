#include "EffProcessor.h"

#include "ParameterTable.h"
#include "PluginIds.h"
#include "CurrentThread.h"
#include "SafeCast.h"
#include "StreamReads.h"

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Steinberg {
namespace Vst {

using namespace hv;

namespace {

constexpr uint32 kTickIntervalMs = 16;
constexpr double kMinimumTempo = 1.0; // BPM
// More queues than any host has parameters to send: one block's work stays
// bounded whatever count a host claims.
constexpr int32 kMaxQueuesPerBlock = 4096;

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

// A block the processor may not touch plays silence (in place, its input too).
void writeSilence(ProcessData& data)
{
    if (data.numSamples <= 0 || data.outputs == nullptr || data.symbolicSampleSize != kSample32)
        return;
    for (int32 b = 0; b < data.numOutputs; ++b) {
        const AudioBusBuffers& bus = data.outputs[b];
        if (bus.channelBuffers32 == nullptr)
            continue;
        for (int32 c = 0; c < bus.numChannels; ++c)
            if (float* channel = bus.channelBuffers32[c])
                std::fill_n(channel, data.numSamples, 0.0f);
    }
}

} // namespace

EffProcessor::EffProcessor() : timer([this] { timerTick(); })
{
    setControllerClass(ControllerClassId);
    createDataExchangeHandler();
    LiveProcessorRegistry::add(
        meterBlocks.addresses(), [](void* self) { static_cast<EffProcessor*>(self)->mainThreadTick(); }, this);
}

EffProcessor::~EffProcessor()
{
    timer.stop();
    LiveProcessorRegistry::remove(state);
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
    meterBlocks.forget();
}

bool EffProcessor::configureDataExchange(DataExchangeHandler::Config& config, const ProcessSetup&)
{
    config.blockSize = sizeof(MeterExchangeBlock);
    config.numBlocks = kMeterQueueBlocks;
    config.alignment = 0;
    config.userContextID = 0;
    return true;
}

// ---- set-up (main thread) ----

tresult PLUGIN_API EffProcessor::initialize(FUnknown* context)
{
    return guarded([&]() -> tresult {
        const ProcessExcluded excluded(gate, calledFromOwnProcess());
        const tresult result = AudioEffect::initialize(context);
        if (result != kResultOk)
            return result;
        addAudioInput(STR16("Stereo In"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
        addAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
        addAudioInput(STR16("Stereo Aux In"), SpeakerArr::kStereo, kAux, 0);
        banks.selectActiveBank();
        engine.reserveChannels(2, 2, 2);
        engine.setSampleRate(static_cast<float>(processSetup.sampleRate));
        noteSampleRate(processSetup.sampleRate);
        engine.setTempo(static_cast<float>(tempo));
        setChannelCounts(2, 2, 2); // the buses' own arrangements, until the host negotiates others
        applyAllParameters();
        engine.reserveLookahead();
        engine.applySettingsNow();
        banks.setInterval(static_cast<float>(processSetup.sampleRate));
        checkLatencyChange();
        freshStart = true;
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
    const ProcessExcluded excluded(gate, calledFromOwnProcess());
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
        makeRoom();
        if (processingActive()) {
            // The audio thread takes the room for the new rate's second of
            // ring together with the rate, and allocates nothing.
            makeRoomQuietly([&] { engine.offerRoomForSampleRate(static_cast<float>(setup.sampleRate)); });
            mailbox.postSampleRate(setup.sampleRate);
        } else {
            const ProcessExcluded excluded(gate, calledFromOwnProcess());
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
    banks.setInterval(static_cast<float>(sampleRate));
    checkLatencyChange();
    // The host reads the latency again after a new rate; what it knows now is
    // the latency at this rate, so later changes compare against that.
    if (engine.sampleRateApplied != previous)
        latency.hostKnows(static_cast<uint32>(std::max(engine.latencySamples(), 0)));
}

tresult PLUGIN_API EffProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                    SpeakerArrangement* outputs, int32 numOuts)
{
    return guarded([&]() -> tresult {
        const tresult result = AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
        // A refused arrangement changes nothing the plug-in plays.
        if (result != kResultTrue)
            return result;
        // The buses the call leaves out keep the arrangement they had.
        auto channels = [](AudioBus* bus) { return bus != nullptr ? SpeakerArr::getChannelCount(bus->getArrangement()) : 0; };
        const int32 in = channels(getAudioInput(0));
        const int32 side = channels(getAudioInput(1));
        const int32 out = channels(getAudioOutput(0));
        if (processingActive()) {
            // The API asks for a new arrangement only while inactive. Until
            // processing stops the audio thread plays the one it has, and
            // never makes room for another.
            pendingBuses = {true, in, side, out};
        } else {
            const ProcessExcluded excluded(gate, calledFromOwnProcess());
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
        // The same hosts do it on their GUI thread when told from a main-thread
        // tick, while their audio thread goes on calling process.
        const ProcessExcluded excluded(gate, false);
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
            freshStart = true;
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
            meterBlocks.forget();
        }
        return AudioEffect::setActive(on);
    });
}

tresult PLUGIN_API EffProcessor::connect(IConnectionPoint* other)
{
    return guarded([&]() -> tresult {
        const ProcessExcluded excluded(gate, calledFromOwnProcess());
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
        const ProcessExcluded excluded(gate, calledFromOwnProcess());
        if (dataExchange != nullptr) {
            dataExchange->onDisconnect(other);
            delete dataExchange;
            dataExchange = nullptr;
            meterBlocks.forget();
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
    return latency.current();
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
        banks.limitState(values);
        makeRoom();
        if (processingActive()) {
            // The ring for the restored lookahead is made here and handed over
            // with the state; the host reads its latency at once and is told
            // of it after this call.
            const int32 restored = latencyOfState(values);
            makeRoomQuietly([&] { engine.offerRoomForLookahead(restored); });
            const uint64_t serial = mailbox.postState(values);
            latency.stateHandedOver(static_cast<uint32>(restored), serial);
        } else {
            const ProcessExcluded excluded(gate, calledFromOwnProcess());
            applyState(values);
        }
        return kResultOk;
    });
}

void EffProcessor::applyState(const float* values)
{
    mailbox.beginWrite();
    banks.storeState(values);
    mailbox.endWrite();
    banks.selectActiveBank();
    banks.recordBoth();
    engine.setTempo(static_cast<float>(tempo));
    applyAllParameters();
    if (!insideProcess)
        engine.reserveLookahead(); // the main thread, nothing processing
    engine.applySettingsNow();
    checkLatencyChange();
}

tresult PLUGIN_API EffProcessor::getState(IBStream* stream)
{
    return guarded([&]() -> tresult {
        if (stream == nullptr)
            return kResultFalse;
        makeRoom();
        float values[kStateSlots];
        if (processingActive()) {
            // The rings belong to the audio thread now; it records both banks
            // at its next block. The values written are one consistent state:
            // the one still waiting for the audio thread, if any.
            mailbox.postRingTick();
            mailbox.readState(state, values);
        } else {
            const ProcessExcluded excluded(gate, calledFromOwnProcess());
            banks.recordBoth();
            std::copy(state, state + kStateSlots, values);
        }
        IBStreamer streamer(stream, kLittleEndian);
        for (float v : values)
            if (!streamer.writeFloat(v))
                return kResultFalse;
        return kResultOk;
    });
}

// ---- the hand-over to the audio thread ----

void EffProcessor::takeMailbox()
{
    StateMailbox::Letter letter;
    if (!mailbox.take(letter))
        return;
    // Room the main thread made for what the mailbox brings.
    adoptPreparedRing();

    if (letter.hasSampleRate)
        applySampleRate(letter.sampleRate);
    if (letter.hasState) {
        applyState(letter.stateValues);
        mailbox.noteApplied(letter.stateSerial);
        latency.stateTaken(letter.stateSerial);
    }
    if (letter.tickRings)
        banks.recordBoth();
}

// ---- parameters ----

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
    case Oversampling:
        // The filters' delay is part of the latency.
        engine.setOversampling(truncToInt(plain));
        checkLatencyChange();
        break;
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

int32 EffProcessor::latencyOfState(const float* values) const
{
    const float* bank = selectsBankA(values[0]) ? values : values + kBankBOffset;
    const float oversampling = rangeTable.limitPlain(Oversampling, banks.plainValue(Oversampling, bank));
    return ModulationEngine::latencySamplesFor(isOn(banks.plainValue(LookaheadSync, bank)),
                                               banks.plainValue(LookaheadTime, bank),
                                               banks.plainValue(LookaheadNotes, bank),
                                               sharedTempo.load(std::memory_order_relaxed), engineSampleRate,
                                               truncToInt(oversampling));
}

void EffProcessor::applyAllParameters()
{
    for (int32 id = 0; id < kStoredParameterCount; ++id) {
        const float* values = banks.valuesOf(id);
        applyParameter(id, banks.plainValue(id, values), values[id]);
    }
}

// ---- latency ----

bool EffProcessor::hasMainThreadTick() const
{
    // A host with a data-exchange queue of its own delivers every meter block
    // to the controller on the main thread, and the controller ticks us there.
    return timer.ticking() || (dataExchange != nullptr && dataExchange->usesHostQueue());
}

void EffProcessor::checkLatencyChange() { latency.engineChanged(engine.latencySamples(), insideProcess); }

void EffProcessor::tellLatencyFromMainThread()
{
    uint32 told = 0, previous = 0;
    if (!latency.claimAtTick(told, previous))
        return;
    IMessage* message = allocateMessage();
    if (message == nullptr) {
        latency.unclaim(told, previous); // the next tick tries again
        return;
    }
    message->setMessageID("Look Ahead");
    // The host may serve the restart inside the call and call back: it finds
    // the change told, and no other send starts until this one has ended.
    try {
        sendMessage(message);
    } catch (...) {
    }
    message->release();
    latency.finishSend();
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

void EffProcessor::tellLatencyAtBlockEnd(int32 blockLength)
{
    // The tick tells the host on the main thread. Without one (or once the
    // editor that lent it has closed) only this thread can, with the message
    // made beforehand; without that message the next main-thread tick does.
    const bool canSend = !hasMainThreadTick() && processLatencyMessage != nullptr;
    uint32 told = 0;
    if (!latency.claimAtBlockEnd(blockLength, engine.sampleRateApplied, canSend, told))
        return;
    try {
        sendMessage(processLatencyMessage);
    } catch (...) {
    }
    latency.finishSend();
}

void EffProcessor::makeRoom()
{
    makeRoomQuietly([&] { engine.prepareRequestedRing(); });
}

void EffProcessor::mainThreadTick()
{
    makeRoom();
    tellLatencyFromMainThread();
}

void EffProcessor::timerTick()
{
    makeRoom();
    // The last tick of a timer whose lent run loop went away comes from inside
    // the host's call that closes the editor: the report waits for process.
    if (timer.ticking())
        tellLatencyFromMainThread();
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
    const BankChange change = banks.change(id, v, blockLength);
    for (int32 i = 0; i < change.valueCount; ++i)
        applyParameter(change.values[i].id, change.values[i].plain, change.values[i].normalized);
    if (change.applyAll)
        applyAllParameters();
    if (change.fade)
        engine.startOutputModeFade();
}

void EffProcessor::applyParameterChanges(IParameterChanges& changes, int32 blockLength)
{
    const int32 queues = std::min(changes.getParameterCount(), kMaxQueuesPerBlock);
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes.getParameterData(q);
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

tresult PLUGIN_API EffProcessor::process(ProcessData& data)
{
    // A host may call process from within process (a restart it serves at once).
    const std::uintptr_t outerThread = processingThread.load(std::memory_order_relaxed);
    if (!gate.enter()) {
        // The main thread is (de)activating, connecting or taking a set-up:
        // this block leaves everything as it stands.
        writeSilence(data);
        return kResultOk;
    }
    processingThread.store(currentThreadToken(), std::memory_order_relaxed);
    insideProcess = true;
    const int32 blockLength = std::max(data.numSamples, 0);
    guarded([&]() -> tresult {
        adoptPreparedRing();
        takeMailbox();

        mailbox.beginWrite();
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
        if (IParameterChanges* changes = data.inputParameterChanges)
            applyParameterChanges(*changes, blockLength);
        // The editor's edits that the host did not pass on, as if its queues had carried them.
        editorEdits.deliver(blockLength, engine.sampleRateApplied,
                            [&](int32 id, float v) { handleParameterChange(static_cast<ParamID>(id), v, blockLength); });
        mailbox.endWrite();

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
        // Nothing heard since the activation: no fade from it, every setting
        // (rate, lookahead, modes) at once from the first sample.
        if (freshStart && blockLength > 0) {
            engine.applySettingsNow();
            freshStart = false;
        }
        runEngine(data, blockLength, sideChainActive);
        banks.endBlock(blockLength);
        meterBlocks.send(dataExchange, sideChainActive ? 1.0f : 0.0f);
        return kResultOk;
    });
    guarded([&]() -> tresult {
        tellLatencyAtBlockEnd(blockLength);
        return kResultOk;
    });
    insideProcess = false;
    processingThread.store(outerThread, std::memory_order_relaxed);
    gate.leave();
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

} // namespace Vst
} // namespace Steinberg
