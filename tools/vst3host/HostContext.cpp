#include "HostContext.h"

#include "HostInterfaces.h"

#if !SMTG_OS_WINDOWS
#include <poll.h>
#endif

#include <algorithm>
#include <cstring>

namespace hv::host {

using namespace Steinberg;

namespace {

std::atomic<int> liveMessages {0};

template <class Interface>
tresult answer(Interface* self, const void* wanted, const TUID iid, void** obj)
{
    if (sameTuid(iid, wanted) || sameTuid(iid, FUnknown_iid)) {
        self->addRef();
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

template <class Object>
uint32 releaseAndMaybeDelete(Object* self, std::atomic<uint32>& refs)
{
    const uint32 left = --refs;
    if (left == 0)
        delete self;
    return left;
}

} // namespace

// ---- HostAttributeList ----

tresult PLUGIN_API HostAttributeList::setInt(AttrID id, int64 value)
{
    if (!id)
        return kInvalidArgument;
    values_[id] = value;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getInt(AttrID id, int64& value)
{
    const auto it = id ? values_.find(id) : values_.end();
    if (it == values_.end() || !std::holds_alternative<int64>(it->second))
        return kResultFalse;
    value = std::get<int64>(it->second);
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setFloat(AttrID id, double value)
{
    if (!id)
        return kInvalidArgument;
    values_[id] = value;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getFloat(AttrID id, double& value)
{
    const auto it = id ? values_.find(id) : values_.end();
    if (it == values_.end() || !std::holds_alternative<double>(it->second))
        return kResultFalse;
    value = std::get<double>(it->second);
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setString(AttrID id, const Vst::TChar* string)
{
    if (!id || !string)
        return kInvalidArgument;
    values_[id] = std::u16string(reinterpret_cast<const char16_t*>(string));
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes)
{
    const auto it = id ? values_.find(id) : values_.end();
    if (it == values_.end() || !std::holds_alternative<std::u16string>(it->second))
        return kResultFalse;
    if (!string || sizeInBytes < sizeof(Vst::TChar))
        return kInvalidArgument;
    const auto& text = std::get<std::u16string>(it->second);
    const std::size_t n = std::min<std::size_t>(text.size(), sizeInBytes / sizeof(Vst::TChar) - 1);
    std::memcpy(string, text.data(), n * sizeof(Vst::TChar));
    string[n] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    if (!id || (!data && sizeInBytes != 0))
        return kInvalidArgument;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    values_[id] = std::vector<std::uint8_t>(bytes, bytes + sizeInBytes);
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    const auto it = id ? values_.find(id) : values_.end();
    if (it == values_.end() || !std::holds_alternative<std::vector<std::uint8_t>>(it->second))
        return kResultFalse;
    const auto& bytes = std::get<std::vector<std::uint8_t>>(it->second);
    data = bytes.data();
    sizeInBytes = static_cast<uint32>(bytes.size());
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::queryInterface(const TUID iid, void** obj)
{
    return answer<Vst::IAttributeList>(this, Vst::IAttributeList_iid, iid, obj);
}
uint32 PLUGIN_API HostAttributeList::addRef() { return ++refs_; }
uint32 PLUGIN_API HostAttributeList::release() { return releaseAndMaybeDelete(this, refs_); }

// ---- HostMessage ----

HostMessage::HostMessage() : attributes_(owned(new HostAttributeList())) { ++liveMessages; }
HostMessage::~HostMessage() { --liveMessages; }
int HostMessage::live() { return liveMessages.load(); }

FIDString PLUGIN_API HostMessage::getMessageID() { return id_ ? id_->c_str() : nullptr; }

void PLUGIN_API HostMessage::setMessageID(FIDString id)
{
    if (id)
        id_ = id;
    else
        id_.reset();
}

Vst::IAttributeList* PLUGIN_API HostMessage::getAttributes() { return attributes_.get(); }

tresult PLUGIN_API HostMessage::queryInterface(const TUID iid, void** obj)
{
    return answer<Vst::IMessage>(this, Vst::IMessage_iid, iid, obj);
}
uint32 PLUGIN_API HostMessage::addRef() { return ++refs_; }
uint32 PLUGIN_API HostMessage::release() { return releaseAndMaybeDelete(this, refs_); }

#if !SMTG_OS_WINDOWS
// ---- RunLoop ----

void RunLoop::advance(double milliseconds)
{
    if (milliseconds > 0.0)
        now_ += milliseconds;
    // A handler may register or unregister timers, its own included, while it
    // runs: walk a copy and skip whatever is gone by its turn.
    const std::vector<Timer> round = timers_;
    for (const Timer& t : round) {
        auto it = std::find_if(timers_.begin(), timers_.end(),
                               [&](const Timer& live) { return live.handler == t.handler; });
        if (it == timers_.end() || it->due > now_)
            continue;
        it->due += it->interval;
        if (it->due <= now_)
            it->due = now_ + it->interval;
        ++fired_;
        IPtr<Linux::ITimerHandler> keep = t.handler;
        keep->onTimer();
    }
    pollDescriptors();
}

void RunLoop::fireAll()
{
    const std::vector<Timer> round = timers_;
    for (const Timer& t : round) {
        if (!timerRegistered(t.handler))
            continue;
        ++fired_;
        IPtr<Linux::ITimerHandler> keep = t.handler;
        keep->onTimer();
    }
}

void RunLoop::clear()
{
    std::vector<Timer> timers;
    std::vector<Watch> watches;
    timers.swap(timers_);
    watches.swap(watches_);
}

void RunLoop::pollDescriptors()
{
    if (watches_.empty())
        return;
    std::vector<pollfd> fds;
    for (const Watch& w : watches_)
        fds.push_back({w.fd, POLLIN, 0});
    if (::poll(fds.data(), static_cast<nfds_t>(fds.size()), 0) <= 0)
        return;
    const std::vector<Watch> round = watches_;
    for (std::size_t i = 0; i < round.size(); ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0 || !watchRegistered(round[i].handler, round[i].fd))
            continue;
        IPtr<Linux::IEventHandler> keep = round[i].handler;
        keep->onFDIsSet(round[i].fd);
    }
}

bool RunLoop::timerRegistered(Linux::ITimerHandler* handler) const
{
    return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler.get() == handler; });
}

bool RunLoop::watchRegistered(Linux::IEventHandler* handler, int fd) const
{
    return std::any_of(watches_.begin(), watches_.end(),
                       [&](const Watch& w) { return w.handler.get() == handler && w.fd == fd; });
}

tresult PLUGIN_API RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (!handler || fd < 0)
        return kInvalidArgument;
    if (watchRegistered(handler, fd))
        return kResultFalse;
    watches_.push_back({handler, fd});
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    const auto before = watches_.size();
    watches_.erase(std::remove_if(watches_.begin(), watches_.end(),
                                  [&](const Watch& w) { return w.handler.get() == handler; }),
                   watches_.end());
    return watches_.size() != before ? kResultOk : kResultFalse;
}

tresult PLUGIN_API RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (!handler || milliseconds == 0)
        return kInvalidArgument;
    if (timerRegistered(handler))
        return kResultFalse;
    const double interval = static_cast<double>(milliseconds);
    timers_.push_back({handler, interval, now_ + interval});
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
    const auto it = std::find_if(timers_.begin(), timers_.end(),
                                 [&](const Timer& t) { return t.handler.get() == handler; });
    if (it == timers_.end())
        return kResultFalse;
    timers_.erase(it);
    return kResultOk;
}

tresult PLUGIN_API RunLoop::queryInterface(const TUID iid, void** obj)
{
    return answer<Linux::IRunLoop>(this, Linux::IRunLoop_iid, iid, obj);
}
uint32 PLUGIN_API RunLoop::addRef() { return ++refs_; }
uint32 PLUGIN_API RunLoop::release() { return releaseAndMaybeDelete(this, refs_); }
#endif

// ---- HostApplication ----

HostApplication::HostApplication(HostMode mode) : runLoop_(owned(new RunLoop())), mode_(mode) {}

tresult PLUGIN_API HostApplication::getName(Vst::String128 name)
{
    if (!name)
        return kInvalidArgument;
    const char16_t text[] = u"vst3host";
    std::memcpy(name, text, sizeof(text));
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (InsideProcessScope::active())
        ++createdInsideProcess_;
    if (sameTuid(cid, Vst::IMessage_iid) && sameTuid(iid, Vst::IMessage_iid)) {
        ++messagesCreated_;
        *obj = static_cast<Vst::IMessage*>(new HostMessage());
        return kResultOk;
    }
    if (sameTuid(cid, Vst::IAttributeList_iid) && sameTuid(iid, Vst::IAttributeList_iid)) {
        *obj = static_cast<Vst::IAttributeList*>(new HostAttributeList());
        return kResultOk;
    }
    return kResultFalse;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj)
{
#if !SMTG_OS_WINDOWS
    if (sameTuid(iid, Linux::IRunLoop_iid) && mode_ == HostMode::Standard)
        return runLoop_->queryInterface(iid, obj);
#endif
    return answer<Vst::IHostApplication>(this, Vst::IHostApplication_iid, iid, obj);
}
uint32 PLUGIN_API HostApplication::addRef() { return ++refs_; }
uint32 PLUGIN_API HostApplication::release() { return releaseAndMaybeDelete(this, refs_); }

} // namespace hv::host
