#pragma once

#include "Core/Base/Date.hpp"
#include "Core/NoteSync/NoteSyncError.hpp"
#include "Core/NoteSync/UnreadableNoteRecord.hpp"

#include <optional>
#include <string>

namespace orlune {

// What the engine reports for display.
struct NoteSyncStatus {
    bool isEnabled = false;
    std::optional<std::string> scope;
    int pendingCount = 0;
    std::optional<Date> lastSyncedAt;
    std::optional<NoteSyncError> lastFailure;
    // Notes whose server records this machine cannot read, kept aside, by reason.
    UnreadableNoteCounts unreadable;

    // Sync switched off: nothing enabled, pending or remembered.
    static NoteSyncStatus disabled() { return {}; }

    bool operator==(const NoteSyncStatus&) const = default;
};

} // namespace orlune
