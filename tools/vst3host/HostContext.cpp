/*
 * Implements the context objects a plug-in reaches: an attribute list that stores typed values by
 * ID, a message that owns one such list plus an optional ID, and the host application that makes
 * both on request and may answer a Linux run loop. Each object starts with one reference, and that
 * reference goes to whoever made it, such as the caller of createInstance. A process-wide counter
 * tracks messages from construction to destruction, so live() tells how many are still alive.
 */
#include "HostContext.h"

#include "HostInterfaces.h"

#include <algorithm>
#include <cstring>

namespace hv::host {

using namespace Steinberg;

namespace {

// Counts every HostMessage from constructor to destructor; it is atomic so that construction and
// destruction on different threads still balance.
std::atomic<int> liveMessages {0};

} // namespace

// ---- HostAttributeList ----

tresult PLUGIN_API HostAttributeList::setInt(AttrID id, int64 value)
{
    // A null ID is refused. Any other ID is copied into the map's std::string key, so the caller's
    // buffer need not outlive the call.
    if (!id)
        return kInvalidArgument;
    // Assignment replaces whatever was stored under the ID, whatever its type: after setInt("x",
    // 1) and setFloat("x", 2.0), getInt("x") answers kResultFalse.
    values_[id] = value;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getInt(AttrID id, int64& value)
{
    // A null ID is treated as not found, without touching the map.
    const auto it = id ? values_.find(id) : values_.end();
    // A value stored under another type is not converted; the caller gets kResultFalse, as for a
    // missing ID.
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
    // The string is copied up to its terminating zero, and the cast reads the TChar units as
    // char16_t.
    values_[id] = std::u16string(reinterpret_cast<const char16_t*>(string));
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes)
{
    const auto it = id ? values_.find(id) : values_.end();
    if (it == values_.end() || !std::holds_alternative<std::u16string>(it->second))
        return kResultFalse;
    // This check comes after the lookup, so a missing ID answers kResultFalse even for a null
    // buffer; a buffer must hold at least the terminator.
    if (!string || sizeInBytes < sizeof(Vst::TChar))
        return kInvalidArgument;
    const auto& text = std::get<std::u16string>(it->second);
    // Truncates to the units that fit along with the terminator: a 10-byte buffer holds 5 units,
    // so at most 4 characters are copied; an odd size rounds down.
    const std::size_t n = std::min<std::size_t>(text.size(), sizeInBytes / sizeof(Vst::TChar) - 1);
    std::memcpy(string, text.data(), n * sizeof(Vst::TChar));
    string[n] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    // Null data is accepted only with size zero, which stores an empty byte vector.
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
    // The pointer points into the stored vector and stays valid until the ID is set again or the
    // list is destroyed.
    data = bytes.data();
    sizeInBytes = static_cast<uint32>(bytes.size());
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::queryInterface(const TUID iid, void** obj)
{
    return answerQuery<Vst::IAttributeList>(this, Vst::IAttributeList_iid, iid, obj);
}
uint32 PLUGIN_API HostAttributeList::addRef() { return ++refs_; }
uint32 PLUGIN_API HostAttributeList::release() { return releaseRef(this, refs_); }

// ---- HostMessage ----

HostMessage::HostMessage(const char* id) : attributes_(owned(new HostAttributeList()))
{
    // Without an ID the message keeps none, and getMessageID answers nullptr.
    if (id)
        id_ = id;
    ++liveMessages;
}
HostMessage::~HostMessage() { --liveMessages; }
int HostMessage::live() { return liveMessages.load(); }

FIDString PLUGIN_API HostMessage::getMessageID() { return id_ ? id_->c_str() : nullptr; }

void PLUGIN_API HostMessage::setMessageID(FIDString id)
{
    // The ID is copied; null clears it.
    if (id)
        id_ = id;
    else
        id_.reset();
}

Vst::IAttributeList* PLUGIN_API HostMessage::getAttributes() { return attributes_.get(); }

tresult PLUGIN_API HostMessage::queryInterface(const TUID iid, void** obj)
{
    return answerQuery<Vst::IMessage>(this, Vst::IMessage_iid, iid, obj);
}
uint32 PLUGIN_API HostMessage::addRef() { return ++refs_; }
uint32 PLUGIN_API HostMessage::release() { return releaseRef(this, refs_); }

// ---- HostApplication ----

HostApplication::HostApplication(HostMode mode)
    : runLoop_(owned(new RunLoop()))
    , mode_(mode)
#if !SMTG_OS_WINDOWS
    , offered_(mode == HostMode::Standard ? runLoop_.get() : nullptr)
#endif
{
}

tresult PLUGIN_API HostApplication::getName(Vst::String128 name)
{
    if (!name)
        return kInvalidArgument;
    // The terminator is copied with the text: 9 UTF-16 units, well within String128.
    const char16_t text[] = u"vst3host";
    std::memcpy(name, text, sizeof(text));
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    // Counted for every request made while this thread is inside process, whatever the result.
    if (InsideProcessScope::active())
        ++createdInsideProcess_;
    // Both the class ID and the interface ID must equal the interface's own IID. The caller
    // receives the new object's initial reference.
    if (sameTuid(cid, Vst::IMessage_iid) && sameTuid(iid, Vst::IMessage_iid)) {
        ++messagesCreated_;
        *obj = static_cast<Vst::IMessage*>(new HostMessage());
        return kResultOk;
    }
    if (sameTuid(cid, Vst::IAttributeList_iid) && sameTuid(iid, Vst::IAttributeList_iid)) {
        *obj = static_cast<Vst::IAttributeList*>(new HostAttributeList());
        return kResultOk;
    }
    // Any other pair is refused, with obj left null.
    return kResultFalse;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj)
{
#if !SMTG_OS_WINDOWS
    // The query goes to the offered loop itself. With none offered, it goes on like any other IID.
    if (sameTuid(iid, Linux::IRunLoop_iid) && offered_)
        return offered_->queryInterface(iid, obj);
#endif
    return answerQuery<Vst::IHostApplication>(this, Vst::IHostApplication_iid, iid, obj);
}
uint32 PLUGIN_API HostApplication::addRef() { return ++refs_; }
uint32 PLUGIN_API HostApplication::release() { return releaseRef(this, refs_); }

} // namespace hv::host
