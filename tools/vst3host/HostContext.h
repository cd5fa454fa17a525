#pragma once
// The host side a plug-in reaches through the context it is given: message
// allocation (IHostApplication with our own IMessage and IAttributeList) and a
// Linux run loop (on Windows the thread's message queue). This host is single-threaded: its loop runs the main-thread
// work (timers, watched file descriptors) between audio blocks, on a clock
// that follows the audio rendered rather than the wall clock, so a render
// behaves the same however fast it runs.
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace hv::host {

// Interface and class IDs compared byte by byte: they arrive at any alignment.
inline bool sameTuid(const void* a, const void* b)
{
    return a && b && std::memcmp(a, b, sizeof(Steinberg::TUID)) == 0;
}

// Attribute storage that copies every value in, as the interface requires.
class HostAttributeList final : public Steinberg::Vst::IAttributeList {
public:
    Steinberg::tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 value) override;
    Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) override;
    Steinberg::tresult PLUGIN_API setFloat(AttrID id, double value) override;
    Steinberg::tresult PLUGIN_API getFloat(AttrID id, double& value) override;
    Steinberg::tresult PLUGIN_API setString(AttrID id, const Steinberg::Vst::TChar* string) override;
    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string,
                                            Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API setBinary(AttrID id, const void* data, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API getBinary(AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    using Value = std::variant<Steinberg::int64, double, std::u16string, std::vector<std::uint8_t>>;
    std::map<std::string, Value> values_;
    std::atomic<Steinberg::uint32> refs_ {1};
};

class HostMessage final : public Steinberg::Vst::IMessage {
public:
    HostMessage();
    ~HostMessage();

    Steinberg::FIDString PLUGIN_API getMessageID() override;
    void PLUGIN_API setMessageID(Steinberg::FIDString id) override;
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // Messages made and not yet destroyed in this process.
    static int live();

private:
    std::optional<std::string> id_;
    Steinberg::IPtr<HostAttributeList> attributes_;
    std::atomic<Steinberg::uint32> refs_ {1};
};

#if SMTG_OS_WINDOWS
// Windows has no run loop interface: the plug-in's timers are system timers on
// this thread's message queue. Advancing dispatches whatever the queue holds
// (timer messages come when their time has passed on the wall clock).
class RunLoop final {
public:
    void advance(double milliseconds);
    void fireAll() { advance(0.0); }
    void clear() {}

    double now() const { return now_; }
    int dispatchedCount() const { return dispatched_; }

    Steinberg::uint32 addRef() { return ++refs_; }
    Steinberg::uint32 release();

private:
    double now_ = 0.0;
    int dispatched_ = 0;
    std::atomic<Steinberg::uint32> refs_ {1};
};
#else
class RunLoop final : public Steinberg::Linux::IRunLoop {
public:
    // Moves the clock on by that many milliseconds; each timer that came due
    // fires once (a loop that fell behind does not catch up tick by tick),
    // and every watched descriptor that is readable is reported.
    void advance(double milliseconds);
    // Fires every timer once now, due or not.
    void fireAll();

    // Drops every timer and watch still registered; their handlers are
    // released now, while the code behind them is still loaded.
    void clear();

    double now() const { return now_; }
    std::size_t timerCount() const { return timers_.size(); }
    int firedCount() const { return fired_; }

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    struct Timer {
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
        double interval;
        double due;
    };
    struct Watch {
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
        int fd;
    };
    bool timerRegistered(Steinberg::Linux::ITimerHandler* handler) const;
    bool watchRegistered(Steinberg::Linux::IEventHandler* handler, int fd) const;
    void pollDescriptors();

    std::vector<Timer> timers_;
    std::vector<Watch> watches_;
    double now_ = 0.0;
    int fired_ = 0;
    std::atomic<Steinberg::uint32> refs_ {1};
};
#endif

// How the host offers its main thread to the plug-in.
enum class HostMode {
    // The context answers a Linux run loop.
    Standard,
    // As Ardour 7.3 does: the context answers no run loop; only the plug frame
    // of an open editor offers one. The host passes the controller's edits on
    // only for the parameters Ardour 7.3 lists (PluginHost::passesEditsOn). (Messages between the components are
    // passed on at once, on the sender's thread, in both modes; see
    // PluginHost::startAudioThread for process on a thread of its own.)
    ArdourLike,
};

// The context given to the class factory and to both components. It answers
// IHostApplication and, through the same query, its run loop (in the standard
// mode; the loop exists in both, and only the host advances it).
class HostApplication final : public Steinberg::Vst::IHostApplication {
public:
    explicit HostApplication(HostMode mode = HostMode::Standard);
    HostMode mode() const { return mode_; }

    RunLoop& runLoop() { return *runLoop_; }
    int messagesCreated() const { return messagesCreated_; }
    // Objects made for the plug-in from inside its process call.
    int createdInsideProcess() const { return createdInsideProcess_; }

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    Steinberg::IPtr<RunLoop> runLoop_;
    HostMode mode_;
    std::atomic<int> messagesCreated_ {0};
    std::atomic<int> createdInsideProcess_ {0};
    std::atomic<Steinberg::uint32> refs_ {1};
};

} // namespace hv::host
