#pragma once
// The host side a plug-in reaches through the context it is given: message
// allocation (IHostApplication with our own IMessage and IAttributeList) and a
// Linux run loop (on Windows the thread's message queue). This host is
// single-threaded: its loop runs the main-thread work between audio blocks, on
// the audio clock (RunLoop.h). Tests use the same objects, configured or
// derived from where they need a host that refuses or counts.
#include "RunLoop.h"
#include "Unknown.h"

#include "pluginterfaces/base/smartpointer.h"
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

// Attribute storage that copies every value in, as the interface requires.
class HostAttributeList : public Steinberg::Vst::IAttributeList {
public:
    virtual ~HostAttributeList() = default;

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

class HostMessage : public Steinberg::Vst::IMessage {
public:
    explicit HostMessage(const char* id = nullptr);
    virtual ~HostMessage();

    HostAttributeList& attributes() { return *attributes_; }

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
class HostApplication : public Steinberg::Vst::IHostApplication {
public:
    explicit HostApplication(HostMode mode = HostMode::Standard);
    virtual ~HostApplication() = default;
    HostMode mode() const { return mode_; }

    RunLoop& runLoop() { return *runLoop_; }
#if !SMTG_OS_WINDOWS
    // The loop a query for Linux::IRunLoop is answered with: by default the
    // context's own in the standard mode and none in the Ardour-like one.
    // Another loop must outlive the context; null: none.
    void offerRunLoop(RunLoop* loop) { offered_ = loop; }
#endif
    int messagesCreated() const { return messagesCreated_; }
    int references() const { return static_cast<int>(refs_.load()); }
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
#if !SMTG_OS_WINDOWS
    RunLoop* offered_;
#endif
    std::atomic<int> messagesCreated_ {0};
    std::atomic<int> createdInsideProcess_ {0};
    std::atomic<Steinberg::uint32> refs_ {1};
};

} // namespace hv::host
