#pragma once
// The host's objects that the two components call during their life: the
// connection between them, the component handler that takes the controller's
// edits and restart requests, the per-block parameter changes, and a byte
// stream for states.
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hv::host {

// UTF-16 as the SDK's strings carry it, to UTF-8 and back (unpaired
// surrogates become U+FFFD).
std::string toUtf8(const Steinberg::Vst::TChar* text, std::size_t maxUnits = std::string::npos);
std::u16string toUtf16(const std::string& text);

// Marks the calling thread as inside the plug-in's process call while it lives,
// so what the plug-in calls back meanwhile can be told apart.
class InsideProcessScope {
public:
    InsideProcessScope();
    ~InsideProcessScope();
    InsideProcessScope(const InsideProcessScope&) = delete;
    InsideProcessScope& operator=(const InsideProcessScope&) = delete;
    // Whether the calling thread is inside process now.
    static bool active();
};

// Marks the calling thread as inside one of the host's own calls into the
// plug-in (its set-up, activation, state, a restart it serves) while it lives:
// a restart request that comes meanwhile was made inside that call.
class HostCallScope {
public:
    HostCallScope();
    ~HostCallScope();
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;
    static bool active();
};

// Stands between the two components, as hosts do: each side is connected to a
// proxy, and a message one side sends is passed on to the other at once, on
// the calling thread (from process: on the audio thread).
class ConnectionProxy final : public Steinberg::Vst::IConnectionPoint {
public:
    // owner: the component this proxy is handed to.
    explicit ConnectionProxy(Steinberg::Vst::IConnectionPoint* owner);

    // Messages passed on, by message ID.
    std::map<std::string, int> delivered() const;
    // Messages passed on from inside the plug-in's process call.
    int deliveredInsideProcess() const { return deliveredInsideProcess_.load(); }

    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> owner_;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> peer_;
    mutable std::mutex deliveredLock_; // the audio thread sends too
    std::map<std::string, int> delivered_;
    std::atomic<int> deliveredInsideProcess_ {0};
    std::atomic<Steinberg::uint32> refs_ {1};
};

// Records everything the controller tells the host, and where it was called:
// on the main thread (the one that made the handler) or not, inside process or
// not. The edits wait here until the host's loop takes them and passes them on
// to the processor. Safe to call from any thread; the records are read once
// the audio thread has stopped.
class ComponentHandler final : public Steinberg::Vst::IComponentHandler {
public:
    enum class EditKind { Begin, Perform, End };
    struct Edit {
        EditKind kind;
        Steinberg::Vst::ParamID id;
        double value;        // performEdit only
        std::int64_t frame;  // the host's position when the edit came
        bool onMainThread;
        bool insideProcess;
    };
    struct Restart {
        Steinberg::int32 flags;
        std::int64_t frame;
        bool onMainThread;
        bool insideProcess;
        bool insideHostCall; // made synchronously inside a call of the host (HostCallScope)
    };

    // The position stamped on what comes next.
    void setFrame(std::int64_t frame) { frame_.store(frame, std::memory_order_relaxed); }

    const std::vector<Edit>& edits() const { return edits_; }
    const std::vector<Restart>& restarts() const { return restarts_; }
    void clearRecords();
    // performEdit values not yet taken, in the order of their first edit; the
    // last value of an ID wins.
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> takePendingEdits();
    // Restart flags asked for since the last call, or-ed together.
    Steinberg::int32 takeRestartFlags();
    // Serves restart requests inside restartComponent, on the calling thread,
    // as some hosts do; it answers the flags it served, which are then not
    // left for takeRestartFlags. Set before the controller may call.
    using RestartHook = std::function<Steinberg::int32(Steinberg::int32 flags)>;
    void setRestartHook(RestartHook hook) { hook_ = std::move(hook); }

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    void record(EditKind kind, Steinberg::Vst::ParamID id, double value);

    const std::thread::id mainThread_ = std::this_thread::get_id();
    std::mutex lock_;
    std::vector<Edit> edits_;
    std::vector<Restart> restarts_;
    std::atomic<std::int64_t> frame_ {0};
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> pending_;
    Steinberg::int32 pendingFlags_ = 0;
    RestartHook hook_;
    std::atomic<Steinberg::uint32> refs_ {1};
};

// One parameter's points within a block, kept in sample-offset order; a point
// at an offset that already has one replaces it.
class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue {
public:
    void reset(Steinberg::Vst::ParamID id);

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() override;
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    // Owned by its ParameterChanges; the plug-in only borrows it during process.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::Vst::ParamID id_ = 0;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points_;
};

// The changes of one block. Queues are reused from block to block, so a
// steady stream of automation does not allocate once they have grown.
class ParameterChanges final : public Steinberg::Vst::IParameterChanges {
public:
    // Adds a point, making the ID's queue when the block has none yet.
    bool add(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, double value);
    void clear() { used_ = 0; }
    bool empty() const { return used_ == 0; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return used_; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    // Owned by the host; the plug-in only borrows it during process.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<std::unique_ptr<ParamValueQueue>> queues_;
    Steinberg::int32 used_ = 0;
};

// A growable byte buffer with a read/write position, for getState and setState.
class ByteStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream {
public:
    ByteStream() = default;
    explicit ByteStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    void rewind() { position_ = 0; }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;
    Steinberg::tresult PLUGIN_API getStreamSize(Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize(Steinberg::int64 size) override;

    // Owned by the caller, which keeps it alive across the call it lends it to.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

} // namespace hv::host
