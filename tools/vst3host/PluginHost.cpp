/*
 * Drives one plug-in from a loaded module. create makes and initializes the processor and
 * controller, connects them through counting proxies and lists the parameters. start builds the
 * buses and buffers and activates processing; processBlock, step and the audio thread then run
 * blocks. State and preset calls save and restore both halves. blockLock_ (recursive) serializes
 * blocks with queued changes, edits, restarts and tempo; latencyLock_ guards the latency; and when
 * lockStateLoads_ is set, setState holds processLock_ while processBlock only try-locks it.
 * shutDown tears down in reverse and drops the module last.
 */
#include "PluginHost.h"

#include "PresetFile.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>

namespace hv::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// "Dry Wet" and "drywet" both fold to "drywet": whitespace is removed and letters are lowercased.
std::string folded(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// How deep restart requests are being served on this thread.
thread_local int tRestartNesting = 0;

bool parseId(const std::string& text, ParamID& id)
{
    // At most 10 decimal digits keeps stoull from throwing or overflowing. Text like "-1" or " 5"
    // is not an ID and falls back to title matching.
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const unsigned long long value = std::stoull(text);
    // "4294967296" has 10 digits but does not fit a ParamID.
    if (value > 0xFFFFFFFFull)
        return false;
    id = static_cast<ParamID>(value);
    return true;
}

} // namespace

std::unique_ptr<PluginHost> PluginHost::open(const std::string& path, std::string& error, HostMode mode)
{
    std::unique_ptr<Module> module = Module::load(path, error, mode);
    if (!module)
        return nullptr;
    // The Module becomes shared so other holders can keep it loaded.
    return open(std::shared_ptr<Module>(std::move(module)), error);
}

std::unique_ptr<PluginHost> PluginHost::open(std::shared_ptr<Module> module, std::string& error)
{
    if (!module || !module->factory()) {
        error = "no module";
        return nullptr;
    }
    std::unique_ptr<PluginHost> host(new PluginHost());
    host->module_ = std::move(module);
    if (!host->create(error))
        return nullptr;
    return host;
}

bool PluginHost::create(std::string& error)
{
    IPluginFactory* factory = module_->factory();
    FUnknown* context = static_cast<IHostApplication*>(&module_->hostApplication());

    const ClassRecord* processorClass = module_->firstOfCategory(kAudioModuleClass);
    if (!processorClass) {
        error = "the factory lists no \"Audio Module Class\"";
        return false;
    }
    // The record is copied because preset calls need its cidText later.
    processorClass_ = *processorClass;
    void* object = nullptr;
    if (factory->createInstance(reinterpret_cast<FIDString>(processorClass_.cid),
                                reinterpret_cast<FIDString>(IComponent_iid), &object)
            != kResultOk
        || !object) {
        error = "the factory could not create the processor " + processorClass_.cidText;
        return false;
    }
    // owned adopts the reference createInstance handed over.
    component_ = owned(static_cast<IComponent*>(object));
    if (component_->initialize(context) != kResultOk) {
        error = "the processor's initialize failed";
        return false;
    }
    // The flags are set only after a successful initialize, so shutDown, which the destructor runs
    // when create fails, terminates only what was initialized.
    componentInitialized_ = true;
    processor_ = FUnknownPtr<IAudioProcessor>(component_);
    if (!processor_) {
        error = "the processor does not answer IAudioProcessor";
        return false;
    }

    // The controller: the class the processor names, else the module's first.
    TUID controllerId {};
    const ClassRecord* controllerClass = nullptr;
    // The named class may not be in the module's list, in which case the first controller class is
    // used.
    if (component_->getControllerClassId(controllerId) == kResultOk)
        controllerClass = module_->findClass(controllerId);
    if (!controllerClass)
        controllerClass = module_->firstOfCategory(kComponentControllerClass);
    if (controllerClass) {
        controllerClass_ = *controllerClass;
        object = nullptr;
        if (factory->createInstance(reinterpret_cast<FIDString>(controllerClass_.cid),
                                    reinterpret_cast<FIDString>(IEditController_iid), &object)
                != kResultOk
            || !object) {
            error = "the factory could not create the controller " + controllerClass_.cidText;
            return false;
        }
        controller_ = owned(static_cast<IEditController*>(object));
        if (controller_->initialize(context) != kResultOk) {
            error = "the controller's initialize failed";
            return false;
        }
        controllerInitialized_ = true;
    } else {
        // A single-component plug-in: the processor is its own controller.
        controller_ = FUnknownPtr<IEditController>(component_);
        // With no separate controller there are no proxies and controllerInitialized_ stays false,
        // so terminate is called once, on the component.
        separateController_ = false;
        if (!controller_) {
            error = "the factory lists no \"Component Controller Class\"";
            return false;
        }
    }

    handler_ = owned(new ComponentHandler());
    // Restart requests the plug-in makes through the handler are served by serveRestartInside on
    // the calling thread. shutDown unhooks the handler before the objects go.
    handler_->setRestartHook([this](int32 flags) { return serveRestartInside(flags); });
    controller_->setComponentHandler(handler_);

    if (separateController_) {
        componentPoint_ = FUnknownPtr<IConnectionPoint>(component_);
        controllerPoint_ = FUnknownPtr<IConnectionPoint>(controller_);
        if (componentPoint_ && controllerPoint_) {
            componentProxy_ = owned(new ConnectionProxy(componentPoint_));
            controllerProxy_ = owned(new ConnectionProxy(controllerPoint_));
            const bool first = componentProxy_->connect(controllerPoint_) == kResultOk;
            const bool second = controllerProxy_->connect(componentPoint_) == kResultOk;
            // connected_ is true only when both directions connected; the proxies count the
            // messages they pass on.
            connected_ = first && second;
        }
    }

    // The controller starts from what the processor holds.
    ByteStream state;
    if (component_->getState(&state) == kResultOk) {
        // The stream is rewound so the controller reads from the start of the bytes the processor
        // wrote.
        state.rewind();
        controller_->setComponentState(&state);
    }

    // Ardour 7.3 lists, and so passes edits on for, only the parameters it may
    // automate and the read-only ones, unless the controller offers
    // IEditControllerHostEditing; the edits of any other it drops.
    const bool listsAll = module_->hostApplication().mode() != HostMode::ArdourLike
                          || FUnknownPtr<IEditControllerHostEditing>(controller_);
    const int32 count = controller_->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info {};
        if (controller_->getParameterInfo(i, info) != kResultOk)
            continue;
        parameterIds_.push_back(info.id);
        // In ArdourLike mode, without IEditControllerHostEditing, a parameter with neither flag is
        // in parameterIds_ but not in listedIds_, so its edits are not forwarded.
        if (listsAll || (info.flags & (ParameterInfo::kCanAutomate | ParameterInfo::kIsReadOnly)) != 0)
            listedIds_.push_back(info.id);
    }
    // Both lists are sorted so isParameter and passesEditsOn can use binary_search.
    std::sort(parameterIds_.begin(), parameterIds_.end());
    std::sort(listedIds_.begin(), listedIds_.end());
    return true;
}

PluginHost::~PluginHost() { shutDown(); }

void PluginHost::shutDown()
{
    // Blocks and the audio thread stop first. Proxies disconnect and the handler is removed before
    // terminate, controller before component. A second call finds the flags cleared and the
    // pointers null.
    stop();
    if (componentProxy_ && controllerPoint_)
        componentProxy_->disconnect(controllerPoint_);
    if (controllerProxy_ && componentPoint_)
        controllerProxy_->disconnect(componentPoint_);
    connected_ = false;
    if (controller_)
        controller_->setComponentHandler(nullptr);
    if (controllerInitialized_)
        controller_->terminate();
    if (componentInitialized_)
        component_->terminate();
    controllerInitialized_ = componentInitialized_ = false;
    componentProxy_ = nullptr;
    controllerProxy_ = nullptr;
    componentPoint_ = nullptr;
    controllerPoint_ = nullptr;
    controller_ = nullptr;
    processor_ = nullptr;
    component_ = nullptr;
    // Every object of the module is gone before it may be unloaded.
    module_ = nullptr;
}

std::map<std::string, int> PluginHost::messagesToController() const
{
    // The map is empty for a single-component plug-in or when the points could not be connected.
    return componentProxy_ ? componentProxy_->delivered() : std::map<std::string, int> {};
}

std::map<std::string, int> PluginHost::messagesToProcessor() const
{
    return controllerProxy_ ? controllerProxy_->delivered() : std::map<std::string, int> {};
}

// ---- parameters ----

std::vector<ParameterRecord> PluginHost::parameters()
{
    std::vector<ParameterRecord> records;
    // The list is queried from the controller on each call, with current values and texts.
    const int32 count = controller_->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterRecord record;
        if (controller_->getParameterInfo(i, record.info) != kResultOk)
            continue;
        // 128 is the length of the SDK's String128 fields.
        record.title = toUtf8(record.info.title, 128);
        record.shortTitle = toUtf8(record.info.shortTitle, 128);
        record.units = toUtf8(record.info.units, 128);
        record.value = controller_->getParamNormalized(record.info.id);
        record.text = valueText(record.info.id, record.value);
        records.push_back(std::move(record));
    }
    return records;
}

IPtr<IPlugView> PluginHost::createEditorView()
{
    if (!controller_)
        return nullptr;
    // createView hands over a reference of its own.
    return owned(controller_->createView(ViewType::kEditor));
}

bool PluginHost::isParameter(ParamID id) const
{
    return std::binary_search(parameterIds_.begin(), parameterIds_.end(), id);
}

bool PluginHost::passesEditsOn(ParamID id) const
{
    return std::binary_search(listedIds_.begin(), listedIds_.end(), id);
}

std::string PluginHost::valueText(ParamID id, double normalized)
{
    String128 text {};
    if (controller_->getParamStringByValue(id, normalized, text) != kResultOk)
        return {};
    return toUtf8(text, 128);
}

bool PluginHost::valueOfText(ParamID id, const std::string& text, double& normalized)
{
    std::u16string wide = toUtf16(text);
    std::vector<TChar> buffer(wide.begin(), wide.end());
    // The controller reads a zero-terminated string.
    buffer.push_back(0);
    ParamValue value = 0.0;
    if (controller_->getParamValueByString(id, buffer.data(), value) != kResultOk)
        return false;
    normalized = value;
    return true;
}

bool PluginHost::findParameter(const std::string& idOrTitle, ParamID& id)
{
    // Text made only of digits is taken as an ID even if no parameter has it. Otherwise the first
    // parameter, in controller order, whose folded title or short title matches wins.
    if (parseId(idOrTitle, id))
        return true;
    const std::string wanted = folded(idOrTitle);
    if (wanted.empty())
        return false;
    for (const ParameterRecord& record : parameters()) {
        if (folded(record.title) == wanted || folded(record.shortTitle) == wanted) {
            id = record.info.id;
            return true;
        }
    }
    return false;
}

// ---- processing ----

bool PluginHost::start(const ProcessOptions& options, std::string& error)
{
    // Starting again with new options first tears down the running thread and the activation.
    stop();
    if (options.sampleRate <= 0.0 || options.blockSize <= 0) {
        error = "the sample rate and the block size must be positive";
        return false;
    }
    options_ = options;
    const HostCallScope call;

    // Negative counts are treated as zero.
    const int32 inputCount = std::max(component_->getBusCount(kAudio, kInput), 0);
    const int32 outputCount = std::max(component_->getBusCount(kAudio, kOutput), 0);
    std::vector<SpeakerArrangement> inputArrangements(static_cast<std::size_t>(inputCount), SpeakerArr::kStereo);
    std::vector<SpeakerArrangement> outputArrangements(static_cast<std::size_t>(outputCount), SpeakerArr::kStereo);
    // A plug-in that refuses stereo keeps its own arrangements; the buffers follow them.
    processor_->setBusArrangements(inputArrangements.data(), inputCount, outputArrangements.data(), outputCount);

    int32 sideChainBus = -1;
    for (int32 i = 0; i < inputCount; ++i) {
        BusInfo info {};
        component_->getBusInfo(kAudio, kInput, i, info);
        const bool isAux = info.busType == kAux;
        if (isAux && sideChainBus < 0)
            sideChainBus = i;
        // Only the first aux input is the side chain, active only when options.sideChain is set;
        // later aux buses stay inactive and non-aux inputs are active. For main, aux, aux this
        // gives true, sideChain, false.
        component_->activateBus(kAudio, kInput, i, isAux ? (i == sideChainBus && options.sideChain) : true);
    }
    for (int32 i = 0; i < outputCount; ++i) {
        BusInfo info {};
        component_->getBusInfo(kAudio, kOutput, i, info);
        // Only main outputs are active.
        component_->activateBus(kAudio, kOutput, i, info.busType == kMain);
    }

    // Channel counts come from the arrangements the plug-in reports after setBusArrangements. Each
    // channel holds blockSize floats, and inactive buses get buffers too.
    auto makeBuses = [&](BusDirection direction, int32 count, std::vector<Bus>& buses,
                         std::vector<AudioBusBuffers>& buffers) {
        buses.assign(static_cast<std::size_t>(count), Bus {});
        buffers.assign(static_cast<std::size_t>(count), AudioBusBuffers {});
        for (int32 i = 0; i < count; ++i) {
            SpeakerArrangement arrangement = SpeakerArr::kStereo;
            processor_->getBusArrangement(direction, i, arrangement);
            const int32 channels = SpeakerArr::getChannelCount(arrangement);
            Bus& bus = buses[static_cast<std::size_t>(i)];
            bus.channels.assign(static_cast<std::size_t>(channels),
                                std::vector<float>(static_cast<std::size_t>(options.blockSize), 0.0f));
            for (auto& channel : bus.channels)
                bus.pointers.push_back(channel.data());
            buffers[static_cast<std::size_t>(i)].numChannels = channels;
            // This points into bus.pointers, which is complete by now and not resized again until
            // the next start.
            buffers[static_cast<std::size_t>(i)].channelBuffers32 = bus.pointers.data();
        }
    };
    sideChainBus_ = sideChainBus;
    makeBuses(kInput, inputCount, inputs_, inputBuffers_);
    makeBuses(kOutput, outputCount, outputs_, outputBuffers_);
    // shareBuffers must follow makeBuses because it rewrites the pointers just built.
    shareBuffers();

    if (processor_->canProcessSampleSize(kSample32) != kResultTrue) {
        error = "the processor cannot process 32-bit samples";
        return false;
    }
    ProcessSetup setup {options.processMode, kSample32, options.blockSize, options.sampleRate};
    if (processor_->setupProcessing(setup) != kResultOk) {
        error = "setupProcessing failed";
        return false;
    }
    if (component_->setActive(true) != kResultOk) {
        error = "setActive(true) failed";
        return false;
    }
    active_ = true;
    const tresult processing = processor_->setProcessing(true);
    // A processor that does not implement setProcessing is accepted.
    if (processing != kResultOk && processing != kNotImplemented) {
        error = "setProcessing(true) failed";
        stop();
        return false;
    }
    running_ = true;
    {
        // The latency is read before taking the lock so the plug-in call is not made while holding
        // latencyLock_.
        const uint32 latency = processor_->getLatencySamples();
        std::lock_guard<std::mutex> guard(latencyLock_);
        latency_ = latency;
    }

    context_ = ProcessContext {};
    context_.sampleRate = options.sampleRate;
    context_.state = ProcessContext::kPlaying | ProcessContext::kTimeSigValid | ProcessContext::kContTimeValid
                     | ProcessContext::kProjectTimeMusicValid;
    // The time signature is fixed at 4/4; barPositionMusic relies on it.
    context_.timeSigNumerator = 4;
    context_.timeSigDenominator = 4;
    if (options.tempo > 0.0) {
        context_.tempo = options.tempo;
        context_.state |= ProcessContext::kTempoValid;
    }
    return true;
}

// The aliasing hosts use: the plug-in gets the same buffer in more than one place.
void PluginHost::shareBuffers()
{
    // With sharedMainInput every main input channel points at channel 0. In place, out[c] takes
    // in[c] unless an earlier output already holds that pointer: in = [A, A] and out = [X, Y] give
    // out = [A, Y]. With sideChainOnOutput the side chain channels point at the outputs.
    if (inputs_.empty() || outputs_.empty())
        return;
    std::vector<float*>& in = inputs_[0].pointers;
    std::vector<float*>& out = outputs_[0].pointers;
    if (options_.sharedMainInput)
        std::fill(in.begin(), in.end(), in.empty() ? nullptr : in[0]);
    const bool inPlace = options_.inPlace || module_->hostApplication().mode() == HostMode::ArdourLike;
    for (std::size_t c = 0; inPlace && c < out.size() && c < in.size(); ++c) {
        const auto earlier = out.begin() + static_cast<std::ptrdiff_t>(c);
        if (std::find(out.begin(), earlier, in[c]) == earlier)
            out[c] = in[c];
    }
    if (options_.sideChainOnOutput && sideChainBus_ >= 0) {
        std::vector<float*>& side = inputs_[static_cast<std::size_t>(sideChainBus_)].pointers;
        for (std::size_t c = 0; c < side.size() && c < out.size(); ++c)
            side[c] = out[c];
    }
}

void PluginHost::stop()
{
    stopAudioThread();
    deactivate();
}

void PluginHost::deactivate()
{
    const HostCallScope call;
    // Processing stops before deactivation, the reverse of start.
    if (running_)
        processor_->setProcessing(false);
    running_ = false;
    if (active_)
        component_->setActive(false);
    active_ = false;
}

int32 PluginHost::inputChannels(int32 bus) const
{
    if (bus < 0 || bus >= inputBusCount())
        return 0;
    return static_cast<int32>(inputs_[static_cast<std::size_t>(bus)].channels.size());
}

int32 PluginHost::outputChannels() const
{
    return outputs_.empty() ? 0 : static_cast<int32>(outputs_[0].channels.size());
}

float* PluginHost::input(int32 bus, int32 channel)
{
    if (channel < 0 || channel >= inputChannels(bus))
        return nullptr;
    return inputs_[static_cast<std::size_t>(bus)].pointers[static_cast<std::size_t>(channel)];
}

const float* PluginHost::output(int32 channel) const
{
    if (channel < 0 || channel >= outputChannels())
        return nullptr;
    return outputs_[0].pointers[static_cast<std::size_t>(channel)];
}

void PluginHost::setParameter(ParamID id, double normalized, int32 sampleOffset)
{
    // Both halves see the change: the processor through the next block and the controller at once.
    queueParameter(id, normalized, sampleOffset);
    controller_->setParamNormalized(id, normalized);
}

void PluginHost::queueParameter(ParamID id, double normalized, int32 sampleOffset)
{
    std::lock_guard<std::recursive_mutex> guard(blockLock_);
    // A negative offset becomes 0.
    inputChanges_.add(id, std::max(sampleOffset, 0), normalized);
}

tresult PluginHost::processBlock(int32 frames)
{
    std::lock_guard<std::recursive_mutex> guard(blockLock_);
    if (!running_)
        return kNotInitialized;
    // Buffers hold only blockSize frames, so longer requests are cut to one block.
    frames = std::clamp(frames, 0, options_.blockSize);
    // Ardour 7.3 only try-locks: while a state load holds the lock the block
    // is not processed, and the transport goes on.
    std::unique_lock<std::mutex> processLock;
    if (lockStateLoads_) {
        processLock = std::unique_lock<std::mutex>(processLock_, std::try_to_lock);
        if (!processLock.owns_lock()) {
            // A skipped block never calls the plug-in and leaves the outputs as they were, but
            // project time still advances so the transport goes on.
            ++blocksSkipped_;
            projectTime_ += frames;
            handler_->setFrame(projectTime_);
            return kResultOk;
        }
    }
    // The plug-in may have set silence flags in the previous block.
    for (AudioBusBuffers& bus : outputBuffers_)
        bus.silenceFlags = 0;

    const double seconds = static_cast<double>(projectTime_) / options_.sampleRate;
    context_.projectTimeSamples = projectTime_;
    context_.continousTimeSamples = projectTime_;
    // At 120 bpm and 48000 Hz, project time 96000 is 2 s, which is 4 quarter notes, so the bar
    // position is 4; 5 quarter notes would also give 4.
    context_.projectTimeMusic = options_.tempo > 0.0 ? seconds * options_.tempo / 60.0 : 0.0;
    context_.barPositionMusic = std::floor(context_.projectTimeMusic / 4.0) * 4.0;

    ProcessData data {};
    data.processMode = options_.processMode;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = inputBusCount();
    data.numOutputs = static_cast<int32>(outputBuffers_.size());
    data.inputs = inputBuffers_.empty() ? nullptr : inputBuffers_.data();
    data.outputs = outputBuffers_.empty() ? nullptr : outputBuffers_.data();
    data.inputParameterChanges = &inputChanges_;
    data.outputParameterChanges = &outputChanges_;
    data.processContext = &context_;

    tresult result = kResultOk;
    {
        // While this scope is active, serveRestartInside and the call counters treat the thread as
        // inside process.
        const InsideProcessScope inside;
        result = processor_->process(data);
    }
    // Changes are cleared after every block, so anything queued between blocks goes to the next
    // one.
    inputChanges_.clear();
    outputChanges_.clear();
    projectTime_ += frames;
    handler_->setFrame(projectTime_);
    return result;
}

void PluginHost::runMainThread(double milliseconds)
{
    runLoop().advance(milliseconds);
    // Run-loop handlers run first, then the restarts they may have requested, then the edits.
    handleRestarts();
    takeEdits();
}

tresult PluginHost::step(int32 frames)
{
    const tresult result = processBlock(frames);
    // The run loop advances by the block's duration: 256 frames at 48000 Hz is about 5.33 ms.
    runMainThread(1000.0 * std::clamp(frames, 0, options_.blockSize) / options_.sampleRate);
    return result;
}

bool PluginHost::startAudioThread(BlockFeed feed)
{
    // This refuses when the host is not running or a thread is already running.
    if (!running_ || audioThread_.joinable())
        return false;
    audioThreadStop_.store(false, std::memory_order_relaxed);
    audioThread_ = std::thread([this, feed = std::move(feed)] {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(options_.blockSize / options_.sampleRate));
        auto next = Clock::now();
        while (!audioThreadStop_.load(std::memory_order_acquire)) {
            // feed sees the project time the coming block starts at.
            if (feed)
                feed(*this, projectTime_.load());
            processBlock(options_.blockSize);
            // A thread that fell behind goes on from now rather than catching up.
            next = std::max(next + period, Clock::now());
            std::this_thread::sleep_until(next);
        }
    });
    return true;
}

void PluginHost::stopAudioThread()
{
    if (!audioThread_.joinable())
        return;
    // This release store pairs with the thread's acquire load.
    audioThreadStop_.store(true, std::memory_order_release);
    audioThread_.join();
}

void PluginHost::handleRestarts()
{
    std::lock_guard<std::recursive_mutex> guard(blockLock_);
    // The flags are taken, and so cleared, even when no latency change is among them.
    const int32 flags = handler_->takeRestartFlags();
    if ((flags & kLatencyChanged) == 0 || !processor_)
        return;
    // When reactivation is not asked for, only the new latency is recorded.
    if (options_.reactivateOnLatencyChange && active_) {
        const HostCallScope call;
        const bool wasRunning = running_;
        deactivate();
        component_->setActive(true);
        active_ = true;
        if (wasRunning) {
            processor_->setProcessing(true);
            running_ = true;
        }
    }
    noteLatency();
}

void PluginHost::noteLatency()
{
    const uint32 latency = processor_->getLatencySamples();
    std::lock_guard<std::mutex> guard(latencyLock_);
    latency_ = latency;
    // Each change is kept with the project time it was noted at.
    latencyChanges_.push_back({projectTime_, latency});
}

uint32 PluginHost::latency() const
{
    std::lock_guard<std::mutex> guard(latencyLock_);
    return latency_;
}

int PluginHost::restartsInsideHostCalls() const
{
    int count = 0;
    for (const auto& restart : handler_->restarts())
        if (restart.insideHostCall)
            ++count;
    return count;
}

int32 PluginHost::serveRestartInside(int32 flags)
{
    // Ardour 7.3 takes its process lock unless the request comes from the
    // process thread; on the thread that holds it, it would wait for good.
    std::unique_lock<std::mutex> processLock;
    // When setState's thread holds processLock_ and asks again, taking the non-recursive mutex
    // would never return, so the request counts as a freeze and its flags are returned without any
    // reactivation.
    if (lockStateLoads_ && !InsideProcessScope::active()) {
        if (processLockOwner_.load() == std::this_thread::get_id()) {
            ++freezes_;
            return flags;
        }
        processLock = std::unique_lock<std::mutex>(processLock_);
    }
    if (!reactivateInside_ || (flags & kLatencyChanged) == 0 || !processor_)
        return 0;
    constexpr int kDeepestNesting = 8;
    // This caps reentry at 8, for a plug-in that requests a restart from inside setActive; deeper
    // requests are counted and not served.
    if (tRestartNesting >= kDeepestNesting) {
        ++restartsTooDeep_;
        return kLatencyChanged;
    }
    ++tRestartNesting;
    const HostCallScope call;
    // From another thread while the audio thread runs, blockLock_ is not taken, so process can run
    // during the reactivation.
    if (audioThread_.joinable() && std::this_thread::get_id() != audioThread_.get_id()) {
        // The audio thread goes on calling process meanwhile, whatever the
        // processor's activation, as Ardour 6.9-7.2 do on their GUI thread.
        processor_->setProcessing(false);
        component_->setActive(false);
        component_->setActive(true);
        processor_->setProcessing(true);
        noteLatency();
    } else {
        // Held by this thread already when the request comes from inside process.
        std::lock_guard<std::recursive_mutex> guard(blockLock_);
        reactivate();
        noteLatency();
    }
    --tRestartNesting;
    return kLatencyChanged;
}

void PluginHost::reactivate()
{
    deactivate();
    component_->setActive(true);
    active_ = true;
    processor_->setProcessing(true);
    running_ = true;
}

void PluginHost::setTempo(double bpm)
{
    std::lock_guard<std::recursive_mutex> guard(blockLock_);
    options_.tempo = bpm;
    // A tempo of zero or less is stored as 0 and marked invalid.
    context_.tempo = bpm > 0.0 ? bpm : 0.0;
    if (bpm > 0.0)
        context_.state |= ProcessContext::kTempoValid;
    else
        context_.state &= ~ProcessContext::kTempoValid;
}

PluginHost::CallsInsideProcess PluginHost::callsInsideProcess() const
{
    CallsInsideProcess calls {module_->hostApplication().createdInsideProcess(), 0, 0};
    for (const ConnectionProxy* proxy : {componentProxy_.get(), controllerProxy_.get()})
        if (proxy)
            calls.messagesPassed += proxy->deliveredInsideProcess();
    for (const auto& restart : handler_->restarts())
        if (restart.insideProcess)
            ++calls.restarts;
    return calls;
}

void PluginHost::takeEdits()
{
    std::lock_guard<std::recursive_mutex> guard(blockLock_);
    // Edits are taken even when forwarding is off, so they do not pile up.
    const auto edits = handler_->takePendingEdits();
    if (!options_.forwardEdits)
        return;
    // Only the parameters the host lists, and only values its parameters can
    // hold: normalized, so NaN is dropped and the rest limited to 0..1.
    for (const auto& [id, value] : edits) {
        if (!passesEditsOn(id) || std::isnan(value))
            continue;
        // 1.2 becomes 1.0 and -0.1 becomes 0.0; the value is delivered at offset 0 of the next
        // block.
        const double held = std::clamp(value, 0.0, 1.0);
        inputChanges_.add(id, 0, held);
        forwarded_.emplace_back(id, held);
    }
}

// ---- state ----

bool PluginHost::getState(std::vector<std::uint8_t>& component, std::vector<std::uint8_t>& controller,
                          std::string& error)
{
    ByteStream componentStream;
    if (component_->getState(&componentStream) != kResultOk) {
        error = "the processor's getState failed";
        return false;
    }
    ByteStream controllerStream;
    const tresult result = controller_->getState(&controllerStream);
    // A controller without state leaves its bytes empty, which is not an error.
    if (result != kResultOk && result != kNotImplemented) {
        error = "the controller's getState failed";
        return false;
    }
    component = componentStream.bytes();
    controller = controllerStream.bytes();
    return true;
}

bool PluginHost::setState(const std::vector<std::uint8_t>& component, const std::vector<std::uint8_t>& controller,
                          std::string& error)
{
    {
        std::unique_lock<std::mutex> processLock;
        if (lockStateLoads_) {
            // processLock_ is held for the whole restore, so processBlock skips blocks until the
            // restore is done.
            processLock = std::unique_lock<std::mutex>(processLock_);
            processLockOwner_.store(std::this_thread::get_id());
        }
        const HostCallScope call;
        const bool taken = restoreState(component, controller, error);
        // The owner is cleared before the lock is released at the end of the scope.
        processLockOwner_.store(std::thread::id {});
        if (!taken)
            return false;
    }
    // What the plug-in asked for while it took the state is served now.
    handleRestarts();
    return true;
}

bool PluginHost::restoreState(const std::vector<std::uint8_t>& component, const std::vector<std::uint8_t>& controller,
                              std::string& error)
{
    ByteStream componentStream(component);
    if (component_->setState(&componentStream) != kResultOk) {
        error = "the processor refused the state";
        return false;
    }
    // A second stream is made because the processor consumed the first.
    ByteStream again(component);
    if (controller_->setComponentState(&again) != kResultOk) {
        error = "the controller refused the processor's state";
        return false;
    }
    // Empty controller bytes leave the controller's own state untouched.
    if (!controller.empty()) {
        ByteStream controllerStream(controller);
        const tresult result = controller_->setState(&controllerStream);
        if (result != kResultOk && result != kNotImplemented) {
            error = "the controller refused its state";
            return false;
        }
    }
    return true;
}

bool PluginHost::savePreset(const std::string& path, std::string& error)
{
    PresetData preset;
    preset.classId = processorClass_.cidText;
    preset.hasController = true;
    if (!getState(preset.component, preset.controller, error))
        return false;
    return writeFileBytes(path, encodePreset(preset), error);
}

bool PluginHost::loadPreset(const std::string& path, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    PresetData preset;
    if (!readFileBytes(path, bytes, error) || !decodePreset(bytes, preset, error)) {
        error = path + ": " + error;
        return false;
    }
    // Class IDs are compared without regard to case or whitespace.
    if (folded(preset.classId) != folded(processorClass_.cidText)) {
        error = path + ": the preset belongs to class " + preset.classId + ", not " + processorClass_.cidText;
        return false;
    }
    return setState(preset.component, preset.controller, error);
}

} // namespace hv::host
