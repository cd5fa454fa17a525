#pragma once
// The editor's edits of the parameters that are not automatable (the bank
// switch, the lookahead and scope settings, the note menus and the command
// buttons), carried from the controller by message. Some hosts pass the
// editor's performEdit on only for the parameters they automate (Ardour 7.3
// and 7.4 list no other), so without this those edits never reach the
// processor there.
//
// Hosts that do pass them on must not get them twice: the inbox holds an edit
// until the host has shown which kind it is. A point for one of these
// parameters in the host's own queues means the host passes them on: from
// then on the inbox drops every edit it gets (the host's point is the edit).
// A first edit that the host's queues have not brought after a quarter of a
// second of processed audio (and two blocks) means the host drops them: from
// then on the inbox hands each edit to the processor at the next block.
//
// Threads: post runs on any thread but the audio thread (the controller's
// message arrives on the host's main thread); the rest runs on the audio
// thread only. Each parameter has one slot of atomics, written by post and
// read by the audio thread, so neither side waits or allocates; edits of one
// parameter between two blocks count as one, as a host's queue carries them.
#include <atomic>
#include <cstdint>

namespace hv {

class EditorEditInbox {
public:
    // The message the controller sends: ID, and the attributes "ParamID"
    // (integer) and "Value" (float, normalized).
    static constexpr const char* kMessageId = "Editor Edit";
    static constexpr const char* kParamIdAttribute = "ParamID";
    static constexpr const char* kValueAttribute = "Value";

    // Whether an edit of the parameter travels this way: the writable
    // parameters that the controller publishes without automation.
    static bool carries(int64_t id);

    // Takes an edit; false (and nothing kept) for a parameter it does not
    // carry or a value outside 0..1.
    bool post(int64_t id, double value);

    // Audio thread, for each queue in the host's parameter changes.
    void noteHostPoint(uint32_t id);
    // Audio thread, after the host's queues: hands the edits due now to
    // apply(id, value), in the order they were made.
    template <class Apply> void deliver(int32_t blockLength, double sampleRate, Apply&& apply);

    enum class HostKind { Unknown, PassesEditsOn, DropsEdits };
    HostKind hostKind() const { return hostKind_; } // audio thread

private:
    static constexpr int32_t kSlots = 45; // IDs 0..44
    struct Slot {
        std::atomic<uint32_t> serial{0}; // edits made; the audio thread compares it with `taken`
        std::atomic<uint32_t> order{0};  // when the last edit was made, among all slots
        std::atomic<float> value{0.0f};
        uint32_t taken = 0; // audio thread: the serial it last handled
    };
    struct Due {
        int32_t id;
        uint32_t order;
        float value;
    };
    bool anyWaiting() const;
    void dropWaiting();
    int32_t collectDue(Due* due);

    Slot slots_[kSlots];
    std::atomic<uint32_t> nextOrder_{0};
    HostKind hostKind_ = HostKind::Unknown;
    bool watching_ = false;     // an edit waits for the host to show its kind
    int64_t watchedSamples_ = 0;
    int32_t watchedBlocks_ = 0;
};

template <class Apply> void EditorEditInbox::deliver(int32_t blockLength, double sampleRate, Apply&& apply)
{
    if (hostKind_ == HostKind::PassesEditsOn) {
        dropWaiting();
        return;
    }
    if (hostKind_ == HostKind::Unknown) {
        if (!watching_) {
            if (!anyWaiting())
                return;
            // Seen now: the host's point for it may come with the next blocks.
            watching_ = true;
            watchedSamples_ = 0;
            watchedBlocks_ = 0;
            return;
        }
        watchedSamples_ += blockLength > 0 ? blockLength : 0;
        ++watchedBlocks_;
        if (watchedBlocks_ < 2 || static_cast<double>(watchedSamples_) < 0.25 * sampleRate)
            return;
        hostKind_ = HostKind::DropsEdits;
        watching_ = false;
    }
    Due due[kSlots];
    const int32_t count = collectDue(due);
    for (int32_t i = 0; i < count; ++i)
        apply(due[i].id, due[i].value);
}

} // namespace hv
