#pragma once

#include "Core/NoteSync/NoteSyncBackend.hpp"

#include <string>

namespace orlune {

// The backend of an engine that reaches no sync server: it journals note changes (a program that
// edits the library while orlune-note-sync syncs it) or reports the status. Every call throws
// NoteSyncError::backend with `reason`, not transient; nothing is opened. Immutable.
class DetachedNoteSyncBackend final : public NoteSyncBackend {
public:
    explicit DetachedNoteSyncBackend(std::string reason)
        : reason_(std::move(reason)) {}

    Task<std::string> accountScope() override;
    Task<RemoteNoteChanges> fetchChanges(std::optional<std::vector<std::uint8_t>> cursor) override;
    Task<std::vector<NoteSyncPushResult>> push(std::vector<PendingNoteChange> changes) override;
    Task<RemoteNoteChanges> fetchNotes(std::vector<Uuid> ids) override;
    Task<void> checkKey() override;

private:
    const std::string reason_;
};

} // namespace orlune
