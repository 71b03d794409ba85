#pragma once

#include "Core/NoteSync/NoteSyncBackend.hpp"
#include "OrluneData/NoteSync/CloudNoteDatabase.hpp"

#include <memory>

namespace orlune {

// The note sync backend over a cloud note database: the account identity is the scope, change
// fetches pass through, a push goes out in requests of at most `maxWritesPerRequest` writes,
// one after another. An immutable value; copies share the database.
class CloudNoteSyncBackend final : public NoteSyncBackend {
public:
    // `maxWritesPerRequest` is raised to at least 1.
    CloudNoteSyncBackend(std::shared_ptr<CloudNoteDatabase> database, int maxWritesPerRequest);

    int maxWritesPerRequest() const { return maxWritesPerRequest_; }

    // accountUnavailable for an identity that is blank; otherwise the identity as received.
    Task<std::string> accountScope() override;
    Task<RemoteNoteChanges> fetchChanges(std::optional<std::vector<std::uint8_t>> cursor) override;
    // A failure of any request ends the push; later chunks are not sent.
    Task<std::vector<NoteSyncPushResult>> push(std::vector<PendingNoteChange> changes) override;
    // In requests of at most `maxWritesPerRequest` notes, one after another.
    Task<RemoteNoteChanges> fetchNotes(std::vector<Uuid> ids) override;
    Task<void> checkKey() override;

private:
    static Task<std::string> scopeOf(std::shared_ptr<CloudNoteDatabase> database);
    static Task<std::vector<NoteSyncPushResult>> pushChunks(std::shared_ptr<CloudNoteDatabase> db,
                                                            int chunkSize,
                                                            std::vector<PendingNoteChange> changes);
    static Task<RemoteNoteChanges> fetchChunks(std::shared_ptr<CloudNoteDatabase> db, int chunkSize,
                                               std::vector<Uuid> ids);

    const std::shared_ptr<CloudNoteDatabase> database_;
    const int maxWritesPerRequest_;
};

} // namespace orlune
