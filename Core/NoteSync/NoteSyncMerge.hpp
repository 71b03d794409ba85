#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/NoteSync/NoteMergeDecision.hpp"
#include "Core/NoteSync/RemoteNoteRecord.hpp"
#include "Core/NoteSync/SyncableNote.hpp"
#include "Core/Records/Note.hpp"

#include <optional>
#include <string>

namespace orlune {

// The fixed merge rules. Pure: no clock, randomness or I/O; any thread. In a true conflict two
// machines pick the same winner (later updatedAt, then the later fingerprint) and give the copy
// of the same losing content the same id, so the copies meet as one note.
class NoteSyncMerge {
public:
    NoteSyncMerge() = delete;

    static NoteMergeDecision decide(const RemoteNoteRecord& remote,
                                    const std::optional<Note>& local, bool hasPendingEdit,
                                    const std::optional<std::string>& acknowledgedVersion,
                                    bool locallyDeleted);
    // The losing content as a note of its own: id from its content, titled as a copy, in the
    // local note's folder, never with audio.
    static Note conflictCopy(const SyncableNote& losing, const std::optional<Note>& local);
    // A version-5-shaped UUID from SHA-256 over the content's eight fields.
    static Uuid conflictCopyID(const SyncableNote& content);
    // title, body, rawBody and pinned joined by U+0001.
    static std::string fingerprint(const SyncableNote& content);
};

} // namespace orlune
