#pragma once
// The writable parameters that the controller publishes without automation:
// the bank switch, the lookahead and scope settings, the note menus and the
// command buttons. Some hosts pass the editor's edits on only for the
// parameters they automate (Ardour 7.3 and 7.4 list no other), so the
// controller also sends the processor these edits by message. Which they are
// follows from the parameter table's flags, as the controller's do.
#include "EditMessageInbox.h"
#include "ParameterTable.h"

namespace hv {

struct EditorOnlyParameters {
    static constexpr int32_t kIdCount = [] {
        int32_t limit = 0;
        for (const ParameterRow& row : kParameterTable)
            if (isCarriedByMessage(row) && static_cast<int32_t>(row.id) >= limit)
                limit = static_cast<int32_t>(row.id) + 1;
        return limit;
    }();

    static constexpr Steinberg::Vst::CarriedEdit kindOf(int64_t id)
    {
        using Steinberg::Vst::CarriedEdit;
        const ParameterRow* row = findParameter(id);
        if (row == nullptr || !isCarriedByMessage(*row))
            return CarriedEdit::None;
        return row->role == ParameterRole::Command ? CarriedEdit::Command : CarriedEdit::Value;
    }
    static constexpr bool contains(int64_t id) { return kindOf(id) != Steinberg::Vst::CarriedEdit::None; }
};

} // namespace hv
