#pragma once
// The writable parameters that the controller publishes without automation:
// the bank switch, the lookahead and scope settings, the note menus and the
// command buttons. Some hosts pass the editor's edits on only for the
// parameters they automate (Ardour 7.3 and 7.4 list no other), so the
// controller also sends the processor these edits by message. The controller's
// flags and the processor's inbox both read this one list.
#include "EditMessageInbox.h"
#include "ParameterTag.h"

namespace hv {

struct EditorOnlyParameters {
    static constexpr int32_t kIdCount = Paste + 1;

    static constexpr Steinberg::Vst::CarriedEdit kindOf(int64_t id)
    {
        using Steinberg::Vst::CarriedEdit;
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
            return CarriedEdit::Value;
        case IncreaseCycles:
        case DecreaseCycles:
        case NextWaveform:
        case PreviousWaveform:
        case Undo:
        case Redo:
        case Paste:
            return CarriedEdit::Command;
        default:
            return CarriedEdit::None;
        }
    }
    static constexpr bool contains(int64_t id) { return kindOf(id) != Steinberg::Vst::CarriedEdit::None; }
};

} // namespace hv
