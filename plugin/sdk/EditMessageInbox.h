#pragma once
// The editor's edits that the controller also sends the processor by message,
// for hosts that pass performEdit on only for the parameters they automate.
// The processor must act on each edit once, whether the host passes it on at
// once, late or never; the inbox learns that per parameter.
//
// A parameter's first edit waits until the host shows its kind: a point of
// the parameter in the host's queues means the host passes its edits on (the
// inbox drops the message's copy, the host's point is the edit); none after a
// quarter second of processed audio (and two blocks) means the host drops
// them, and from then on the inbox hands each edit over at the next block.
// A host point that comes after the inbox has handed the edit over (the same
// value, or for a command any point, within two seconds of the last one
// handed over) is the host's late copy: it is dropped once, and the host is
// taken to pass edits on.
//
// While an edit waits, the edits made after it wait with it: the processor
// gets them in the order they were made.
//
// Threads: post runs on any thread but the audio thread (the controller's
// message arrives on the host's main thread); the rest runs on the audio
// thread only. Each parameter has one slot of atomics, written by post and
// read by the audio thread, so neither side waits or allocates; edits of one
// parameter between two blocks count as one, as a host's queue carries them.
//
// Carried names the parameters: Carried::kIdCount bounds their IDs and
// Carried::kindOf(id) says how an edit of each acts.
#include <atomic>
#include <cstdint>

namespace Steinberg {
namespace Vst {

enum class CarriedEdit : uint8_t {
    None,    // the host passes it on, or it is no edit
    Value,   // sets a value: a second point of the same value changes nothing
    Command, // acts on each point, whatever its value
};

template <class Carried> class EditMessageInbox {
public:
    // The message: ID, and the attributes "ParamID" (integer) and "Value"
    // (float, normalized).
    static constexpr const char* kMessageId = "Editor Edit";
    static constexpr const char* kParamIdAttribute = "ParamID";
    static constexpr const char* kValueAttribute = "Value";

    static constexpr bool carries(int64_t id) { return Carried::kindOf(id) != CarriedEdit::None; }

    // Takes an edit; false (and nothing kept) for a parameter it does not
    // carry or a value outside 0..1.
    bool post(int64_t id, double value);

    // Audio thread, for each queue in the host's parameter changes, with its
    // last point: whether the processor acts on it (false for the host's copy
    // of an edit the inbox has handed over already).
    bool takeHostPoint(int64_t id, double value);
    // Audio thread, after the host's queues: hands the edits due now to
    // apply(id, value), in the order they were made.
    template <class Apply> void deliver(int32_t blockLength, double sampleRate, Apply&& apply);

    enum class HostKind { Unknown, PassesEditsOn, DropsEdits };
    // Audio thread: what the inbox has learned of the host for the parameter.
    HostKind hostKind(int64_t id) const { return inRange(id) ? slots_[id].hostKind : HostKind::Unknown; }

private:
    static constexpr int32_t kSlots = Carried::kIdCount;
    static constexpr double kWaitSeconds = 0.25;
    static constexpr double kLateCopySeconds = 2.0;
    static constexpr int64_t kMinimumBlocks = 2;
    static constexpr int32_t kCopies = 8;

    // A moment in the audio processed so far.
    struct Mark {
        int64_t samples = 0;
        int64_t blocks = 0;
    };
    struct Slot {
        std::atomic<uint32_t> serial{0}; // edits made; the audio thread compares it with `taken`
        std::atomic<uint32_t> order{0};  // when the last edit was made, among all slots
        std::atomic<float> value{0.0f};
        // Audio thread only.
        uint32_t taken = 0; // the serial it last handled
        HostKind hostKind = HostKind::Unknown;
        bool waiting = false; // an edit waits for the host to show its kind, since `seen`
        Mark seen;
        // The edits handed over whose host copy may still come, oldest first;
        // the last was handed over at `handed`.
        float copies[kCopies] = {};
        int32_t copiesDue = 0;
        Mark handed;
    };
    struct Due {
        int32_t id;
        uint32_t order;
    };

    static constexpr bool inRange(int64_t id) { return id >= 0 && id < kSlots; }
    bool after(const Mark& since, double seconds, double sampleRate) const
    {
        return now_.blocks - since.blocks >= kMinimumBlocks
               && static_cast<double>(now_.samples - since.samples) >= seconds * sampleRate;
    }
    // Whether the edit now in the slot is handed over this block.
    bool dueNow(Slot& slot, double sampleRate);

    Slot slots_[kSlots];
    std::atomic<uint32_t> nextOrder_{0};
    Mark now_;            // audio processed so far, this block included
    double lastRate_ = 0; // the sample rate of the last block, for host points before the next
};

template <class Carried> bool EditMessageInbox<Carried>::post(int64_t id, double value)
{
    // Values as a host's queue carries them: normalized, never NaN.
    if (!inRange(id) || !carries(id) || !(value >= 0.0 && value <= 1.0))
        return false;
    Slot& slot = slots_[id];
    slot.value.store(static_cast<float>(value), std::memory_order_relaxed);
    slot.order.store(nextOrder_.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
    // Release: the audio thread that sees the new serial sees the value with it.
    slot.serial.fetch_add(1, std::memory_order_release);
    return true;
}

template <class Carried> bool EditMessageInbox<Carried>::takeHostPoint(int64_t id, double value)
{
    if (!inRange(id) || !carries(id))
        return true;
    Slot& slot = slots_[id];
    // The oldest copy due that the point matches; those before it the host
    // folded into this point. A point that matches none is the host's own
    // edit, newer than every copy still due.
    int32_t match = 0;
    if (slot.copiesDue > 0 && !after(slot.handed, kLateCopySeconds, lastRate_)) {
        const bool anyPoint = Carried::kindOf(id) == CarriedEdit::Command;
        while (match < slot.copiesDue && !anyPoint && slot.copies[match] != static_cast<float>(value))
            ++match;
    } else {
        match = slot.copiesDue;
    }
    const bool lateCopy = match < slot.copiesDue;
    const int32_t consumed = lateCopy ? match + 1 : slot.copiesDue;
    for (int32_t i = consumed; i < slot.copiesDue; ++i)
        slot.copies[i - consumed] = slot.copies[i];
    slot.copiesDue -= consumed;
    slot.hostKind = HostKind::PassesEditsOn;
    // The edits that wait: the host brings them.
    slot.taken = slot.serial.load(std::memory_order_acquire);
    slot.waiting = false;
    return !lateCopy;
}

template <class Carried> bool EditMessageInbox<Carried>::dueNow(Slot& slot, double sampleRate)
{
    if (slot.hostKind == HostKind::DropsEdits)
        return true;
    if (!slot.waiting) {
        // Seen now: the host's point for it may come with the next blocks.
        slot.waiting = true;
        slot.seen = now_;
        return false;
    }
    if (!after(slot.seen, kWaitSeconds, sampleRate))
        return false;
    slot.hostKind = HostKind::DropsEdits;
    slot.waiting = false;
    return true;
}

template <class Carried>
template <class Apply>
void EditMessageInbox<Carried>::deliver(int32_t blockLength, double sampleRate, Apply&& apply)
{
    now_.samples += blockLength > 0 ? blockLength : 0;
    ++now_.blocks;
    lastRate_ = sampleRate;

    // The slots with an edit not yet handled, in the order the edits were made
    // (a counter that may wrap).
    Due due[kSlots];
    int32_t count = 0;
    for (int32_t id = 0; id < kSlots; ++id) {
        Slot& slot = slots_[id];
        if (slot.serial.load(std::memory_order_acquire) == slot.taken)
            continue;
        const Due next{id, slot.order.load(std::memory_order_relaxed)};
        int32_t at = count++;
        while (at > 0 && static_cast<int32_t>(next.order - due[at - 1].order) < 0) {
            due[at] = due[at - 1];
            --at;
        }
        due[at] = next;
    }

    bool holding = false;
    for (int32_t i = 0; i < count; ++i) {
        Slot& slot = slots_[due[i].id];
        if (slot.hostKind == HostKind::PassesEditsOn) {
            slot.taken = slot.serial.load(std::memory_order_acquire);
            continue;
        }
        // An edit that waits holds the later ones; it starts its wait all the same.
        if (!dueNow(slot, sampleRate) || holding) {
            holding = true;
            continue;
        }
        // An edit made meanwhile is newer: its value serves now, and its
        // serial brings it once more with the next block, as a host would.
        slot.taken = slot.serial.load(std::memory_order_acquire);
        const float value = slot.value.load(std::memory_order_relaxed);
        if (slot.copiesDue > 0 && after(slot.handed, kLateCopySeconds, sampleRate))
            slot.copiesDue = 0;
        if (slot.copiesDue == kCopies) {
            for (int32_t k = 1; k < kCopies; ++k)
                slot.copies[k - 1] = slot.copies[k];
            --slot.copiesDue;
        }
        slot.copies[slot.copiesDue++] = value;
        slot.handed = now_;
        apply(due[i].id, value);
    }
}

} // namespace Vst
} // namespace Steinberg
