#include "EditorEditInbox.h"

#include "ParameterTag.h"

namespace hv {

bool EditorEditInbox::carries(int64_t id)
{
    switch (id) {
    case AB:
    case LookaheadSync:
    case LookaheadTime:
    case LookaheadNotes:
    case ScopeSync:
    case ScrollTime:
    case ScrollNotes:
    case LFOMenu:
    case OnsetDelayMenu:
    case ScrollMenu:
    case LookaheadMenu:
    case IncreaseCycles:
    case DecreaseCycles:
    case NextWaveform:
    case PreviousWaveform:
    case Undo:
    case Redo:
    case Paste:
        return true;
    default:
        return false;
    }
}

bool EditorEditInbox::post(int64_t id, double value)
{
    // Values as a host's queue carries them: normalized, never NaN.
    if (!carries(id) || !(value >= 0.0 && value <= 1.0))
        return false;
    Slot& slot = slots_[id];
    slot.value.store(static_cast<float>(value), std::memory_order_relaxed);
    slot.order.store(nextOrder_.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
    // Release: the audio thread that sees the new serial sees the value with it.
    slot.serial.fetch_add(1, std::memory_order_release);
    return true;
}

void EditorEditInbox::noteHostPoint(uint32_t id)
{
    if (carries(id))
        hostKind_ = HostKind::PassesEditsOn;
}

bool EditorEditInbox::anyWaiting() const
{
    for (const Slot& slot : slots_)
        if (slot.serial.load(std::memory_order_acquire) != slot.taken)
            return true;
    return false;
}

void EditorEditInbox::dropWaiting()
{
    for (Slot& slot : slots_)
        slot.taken = slot.serial.load(std::memory_order_acquire);
}

int32_t EditorEditInbox::collectDue(Due* due)
{
    int32_t count = 0;
    for (int32_t id = 0; id < kSlots; ++id) {
        Slot& slot = slots_[id];
        const uint32_t serial = slot.serial.load(std::memory_order_acquire);
        if (serial == slot.taken)
            continue;
        slot.taken = serial;
        // An edit made meanwhile is newer: its value serves now, and its
        // serial brings it once more with the next block, as a host would.
        const Due next{id, slot.order.load(std::memory_order_relaxed), slot.value.load(std::memory_order_relaxed)};
        // In the order the edits were made (a counter that may wrap).
        int32_t at = count++;
        while (at > 0 && static_cast<int32_t>(next.order - due[at - 1].order) < 0) {
            due[at] = due[at - 1];
            --at;
        }
        due[at] = next;
    }
    return count;
}

} // namespace hv
