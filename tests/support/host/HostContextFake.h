/*
 * Builds the host side a plug-in reaches through its context object. HostContextFake answers
 * IHostApplication itself and forwards queries for IRunLoop (Linux only) and IDataExchangeHandler
 * to fakes a test attaches, so those queries change the attached objects' counts. createInstance
 * makes FakeMessage objects on the heap; each holds a FakeAttributeList that keeps copies of the
 * values set on it. A static live count shows whether every message made has been released.
 * Releasing the context or an attached fake never deletes it; a message deletes itself.
 */
#pragma once
// The host side a plug-in sees through its context: IHostApplication to
// allocate messages, and on request a run loop (Linux) and a data exchange queue.
#include "CountedFake.h"

#include "pluginterfaces/base/fplatform.h"
#if SMTG_OS_LINUX
#include "FakeRunLoop.h"
#endif

#include "ivstdataexchange.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace hv::testing {

// Attribute storage as a host keeps it: every value is copied in.
class FakeAttributeList : public Steinberg::Vst::IAttributeList {
public:
    using Value = std::variant<Steinberg::int64, double, std::u16string, std::vector<std::uint8_t>>;

    // Checks the key only, whatever type its value has.
    bool has(const char* id) const { return values_.count(id) != 0; }

    // The stored alternative follows the setter, so after setInt a getFloat on the same ID fails
    // the holds_alternative test in get.
    Steinberg::tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 value) override { return set(id, value); }
    Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) override { return get(id, value); }
    Steinberg::tresult PLUGIN_API setFloat(AttrID id, double value) override { return set(id, value); }
    Steinberg::tresult PLUGIN_API getFloat(AttrID id, double& value) override { return get(id, value); }
    Steinberg::tresult PLUGIN_API setString(AttrID id, const Steinberg::Vst::TChar* string) override
    {
        if (!string)
            return Steinberg::kInvalidArgument;
        // Copies up to the terminating zero; TChar is read as char16_t.
        return set(id, std::u16string(reinterpret_cast<const char16_t*>(string)));
    }
    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string,
                                            Steinberg::uint32 sizeInBytes) override
    {
        std::u16string value;
        // Fewer than 2 bytes leave no room even for the terminator, so the call fails instead.
        if (get(id, value) != Steinberg::kResultOk || !string || sizeInBytes < sizeof(char16_t))
            return Steinberg::kResultFalse;
        // One character is held back for the terminator: 8 bytes leave room for 3, so "Hello"
        // comes back as "Hel".
        const std::size_t room = sizeInBytes / sizeof(char16_t) - 1;
        const std::size_t n = std::min(room, value.size());
        std::memcpy(string, value.data(), n * sizeof(char16_t));
        string[n] = 0;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API setBinary(AttrID id, const void* data, Steinberg::uint32 sizeInBytes) override
    {
        // Null data with size 0 stores an empty vector.
        if (!data && sizeInBytes != 0)
            return Steinberg::kInvalidArgument;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        return set(id, std::vector<std::uint8_t>(bytes, bytes + sizeInBytes));
    }
    Steinberg::tresult PLUGIN_API getBinary(AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) override
    {
        // A null ID becomes "" because a std::string cannot be built from a null pointer.
        const auto it = values_.find(id ? id : "");
        if (it == values_.end() || !std::holds_alternative<std::vector<std::uint8_t>>(it->second))
            return Steinberg::kResultFalse;
        const auto& bytes = std::get<std::vector<std::uint8_t>>(it->second);
        // Points into the stored vector, which stays valid until the same ID is set again or the
        // list is destroyed.
        data = bytes.data();
        sizeInBytes = static_cast<Steinberg::uint32>(bytes.size());
        return Steinberg::kResultOk;
    }

    // Lives inside its message, which the caller holds.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // Fixed counts: the list lives and dies with the message that holds it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    template <typename T>
    Steinberg::tresult set(AttrID id, T value)
    {
        if (!id)
            return Steinberg::kInvalidArgument;
        // Replaces any earlier value under this ID, whatever its type.
        values_[id] = std::move(value);
        return Steinberg::kResultOk;
    }
    template <typename T>
    Steinberg::tresult get(AttrID id, T& out) const
    {
        const auto it = values_.find(id ? id : "");
        if (it == values_.end() || !std::holds_alternative<T>(it->second))
            return Steinberg::kResultFalse;
        out = std::get<T>(it->second);
        return Steinberg::kResultOk;
    }

    // Keys are copies of the IDs, so the caller's strings need not outlive the list.
    std::map<std::string, Value> values_;
};

// A heap object that deletes itself on its last release, as a host's message does.
class FakeMessage : public Steinberg::Vst::IMessage {
public:
    explicit FakeMessage(const char* id = nullptr)
    {
        // Without an ID, getMessageID returns null until setMessageID gives one.
        if (id)
            id_ = id;
        // Paired with the decrement in the destructor, so a nonzero live() after a test means a
        // message was not released.
        live().fetch_add(1);
    }
    virtual ~FakeMessage() { live().fetch_sub(1); }

    // Messages not yet released, across all threads.
    static std::atomic<int>& live()
    {
        // One function-local counter, shared by every message and created on first use.
        static std::atomic<int> count {0};
        return count;
    }

    FakeAttributeList& attributes() { return attributes_; }

    Steinberg::FIDString PLUGIN_API getMessageID() override { return id_ ? id_->c_str() : nullptr; }
    void PLUGIN_API setMessageID(Steinberg::FIDString id) override
    {
        if (id)
            id_ = id;
        else
            id_.reset();
    }
    // The list is a member, so this pointer is valid only while the message lives.
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return &attributes_; }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        if (iidEqual(iid, Steinberg::Vst::IMessage::iid) || iidEqual(iid, Steinberg::FUnknown_iid)) {
            addRef();
            *obj = static_cast<Steinberg::Vst::IMessage*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // refs_ starts at 1, so the reference createInstance hands out is the first.
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs_; }
    Steinberg::uint32 PLUGIN_API release() override
    {
        // The result comes from the decrement itself, because the member is gone once delete runs.
        const Steinberg::uint32 left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<Steinberg::uint32> refs_ {1};
    std::optional<std::string> id_;
    FakeAttributeList attributes_;
};

// A host's data exchange queue: hands out blocks of its own memory and records
// every call so a test can check what the plug-in asked for.
class FakeDataExchangeHandler : public CountedFake<Steinberg::Vst::IDataExchangeHandler> {
public:
    struct OpenCall {
        Steinberg::Vst::IAudioProcessor* processor;
        Steinberg::uint32 blockSize;
        Steinberg::uint32 numBlocks;
        Steinberg::uint32 alignment;
        Steinberg::Vst::DataExchangeUserContextID userContextID;
    };
    struct FreeCall {
        Steinberg::Vst::DataExchangeQueueID queueID;
        Steinberg::Vst::DataExchangeBlockID blockID;
        bool sendToController;
    };

    // Same queue ID as the standalone handler: opens hand out only this value.
    static constexpr Steinberg::Vst::DataExchangeQueueID kQueueID = 7;

    bool refuseOpen = false;
    std::vector<OpenCall> opens;
    std::vector<Steinberg::Vst::DataExchangeQueueID> closes;
    std::vector<FreeCall> frees;
    int lockCalls = 0;
    // Contents of the blocks freed with sendToController, in order.
    std::vector<std::vector<std::uint8_t>> sentToController;

    Steinberg::tresult PLUGIN_API openQueue(Steinberg::Vst::IAudioProcessor* processor, Steinberg::uint32 blockSize,
                                            Steinberg::uint32 numBlocks, Steinberg::uint32 alignment,
                                            Steinberg::Vst::DataExchangeUserContextID userContextID,
                                            Steinberg::Vst::DataExchangeQueueID* outID) override
    {
        opens.push_back({processor, blockSize, numBlocks, alignment, userContextID});
        // Refusal still leaves the call in opens, so tests see attempts as well as successes.
        if (refuseOpen || !outID || open_)
            return Steinberg::kResultFalse;
        blocks_.assign(numBlocks, std::vector<std::uint8_t>(blockSize));
        locked_.assign(numBlocks, false);
        open_ = true;
        *outID = kQueueID;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API closeQueue(Steinberg::Vst::DataExchangeQueueID queueID) override
    {
        closes.push_back(queueID);
        if (!open_ || queueID != kQueueID)
            return Steinberg::kResultFalse;
        open_ = false;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API lockBlock(Steinberg::Vst::DataExchangeQueueID queueID,
                                            Steinberg::Vst::DataExchangeBlock* block) override
    {
        ++lockCalls;
        if (!open_ || queueID != kQueueID || !block)
            return Steinberg::kResultFalse;
        // Block IDs are 100 plus position, so the first free slot gives 100, the next 101.
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            if (!locked_[i]) {
                locked_[i] = true;
                *block = {blocks_[i].data(), static_cast<Steinberg::uint32>(blocks_[i].size()),
                          static_cast<Steinberg::Vst::DataExchangeBlockID>(100 + i)};
                return Steinberg::kResultOk;
            }
        }
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API freeBlock(Steinberg::Vst::DataExchangeQueueID queueID,
                                            Steinberg::Vst::DataExchangeBlockID blockID,
                                            Steinberg::TBool sendToController) override
    {
        frees.push_back({queueID, blockID, sendToController != 0});
        // Unsigned arithmetic; the blockID < 100 test below rejects IDs that would wrap.
        const std::size_t index = blockID - 100;
        if (!open_ || queueID != kQueueID || blockID < 100 || index >= blocks_.size() || !locked_[index])
            return Steinberg::kResultFalse;
        locked_[index] = false;
        if (sendToController)
            sentToController.push_back(blocks_[index]);
        return Steinberg::kResultOk;
    }

    std::size_t lockedCount() const { return static_cast<std::size_t>(std::count(locked_.begin(), locked_.end(), true)); }


private:
    std::vector<std::vector<std::uint8_t>> blocks_;
    std::vector<bool> locked_;
    bool open_ = false;
};

// The context object: IHostApplication always; the run loop and the data
// exchange queue only once a test attaches them. Owned by the test.
class HostContextFake : public Steinberg::Vst::IHostApplication {
public:
#if SMTG_OS_LINUX
    // Kept as a raw pointer with no reference taken; passing nullptr detaches it.
    void setRunLoop(FakeRunLoop* runLoop) { runLoop_ = runLoop; }
#endif
    // Not counted here: the handler's references move only when the plug-in queries for it.
    void setDataExchangeHandler(FakeDataExchangeHandler* handler) { dataExchange_ = handler; }
    // Makes createInstance fail, like a host that cannot make messages.
    bool refuseMessages = false;
    // Only successful creations are counted; refused calls leave it unchanged.
    int messagesCreated = 0;

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override
    {
        const char16_t text[] = u"Test host";
        // Copies nine characters and the terminator, well within a String128.
        std::memcpy(name, text, sizeof(text));
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        if (!obj)
            return Steinberg::kInvalidArgument;
        *obj = nullptr;
        // Only IMessage is made, and only when both the class ID and the interface ID name it.
        if (refuseMessages || !iidEqual(cid, Steinberg::Vst::IMessage::iid)
            || !iidEqual(iid, Steinberg::Vst::IMessage::iid))
            return Steinberg::kResultFalse;
        ++messagesCreated;
        *obj = static_cast<Steinberg::Vst::IMessage*>(new FakeMessage());
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        if (iidEqual(iid, Steinberg::Vst::IHostApplication::iid) || iidEqual(iid, Steinberg::FUnknown_iid)) {
            addRef();
            *obj = static_cast<Steinberg::Vst::IHostApplication*>(this);
            return Steinberg::kResultOk;
        }
#if SMTG_OS_LINUX
        // Forwarding lets the run loop add the reference to its own count, not the context's.
        if (runLoop_ && iidEqual(iid, Steinberg::Linux::IRunLoop_iid))
            return runLoop_->queryInterface(iid, obj);
#endif
        // Without an attached handler the query falls through to kNoInterface.
        if (dataExchange_ && iidEqual(iid, Steinberg::Vst::IDataExchangeHandler::iid))
            return dataExchange_->queryInterface(iid, obj);
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return static_cast<Steinberg::uint32>(++refs_); }
    // Only counts down; references() returns to 1 once the plug-in has given back all it took.
    Steinberg::uint32 PLUGIN_API release() override { return static_cast<Steinberg::uint32>(--refs_); }
    int references() const { return refs_; }

private:
#if SMTG_OS_LINUX
    FakeRunLoop* runLoop_ = nullptr;
#endif
    FakeDataExchangeHandler* dataExchange_ = nullptr;
    // Starts at 1 for the test's own reference.
    std::atomic<int> refs_ {1};
};

} // namespace hv::testing
