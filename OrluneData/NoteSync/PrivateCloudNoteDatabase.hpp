#pragma once

#include "Core/Async/Strand.hpp"
#include "OrluneData/CloudRecords/CloudRecordService.hpp"
#include "OrluneData/NoteSync/CloudNoteDatabase.hpp"

#include <exception>
#include <memory>

namespace orlune {

// The cloud note database over a record service: zone "OrluneNotes", one record of type
// "OrluneNote" per note named by its UUID, every note field in the record's encrypted values,
// saves conditional on the record's change tag. Every service failure is mapped to a
// NoteSyncError here, once. Operations run on a strand over the given executor.
class PrivateCloudNoteDatabase final
    : public CloudNoteDatabase,
      public std::enable_shared_from_this<PrivateCloudNoteDatabase> {
public:
    static constexpr const char* kZoneName = "OrluneNotes";
    static constexpr const char* kRecordType = "OrluneNote";
    // The version of a record without a change tag, and of every deletion.
    static constexpr const char* kDeletedVersion = "deleted";

    PrivateCloudNoteDatabase(std::shared_ptr<CloudRecordService> service, Executor& executor);

    // The user's record name; accountUnavailable unless the account is available.
    Task<std::string> accountIdentity() override;
    // A page of changes after the cursor; an unreadable cursor starts over. A note record that
    // cannot be read ends the page before it, so the next run retries it.
    Task<RemoteNoteChanges> fetchChanges(std::optional<std::vector<std::uint8_t>> cursor) override;
    // Deletions first, then the conflicts found before saving, then the saves.
    Task<std::vector<CloudNoteWriteResult>> write(std::vector<CloudNoteWrite> writes) override;

    // The note a record holds, or none when it is no readable note.
    static std::optional<SyncableNote> decodeNote(const CloudRecord& record);
    static void encode(const SyncableNote& note, CloudRecord& record);
    // The one mapping of a service failure; Cancelled is not mapped (rethrow it instead).
    static NoteSyncError syncError(const std::exception_ptr& error);

private:
    using Self = std::shared_ptr<PrivateCloudNoteDatabase>;
    struct PreparedSaves {
        std::vector<CloudRecord> records;
        std::vector<CloudNoteWriteResult> early;
    };

    static Task<std::string> identityOnStrand(Self self);
    static Task<RemoteNoteChanges> fetchOnStrand(Self self,
                                                 std::optional<std::vector<std::uint8_t>> cursor);
    static Task<std::vector<CloudNoteWriteResult>>
    writeOnStrand(Self self, std::vector<CloudNoteWrite> writes);
    static Task<void> ensureZone(Self self);
    static Task<std::vector<CloudNoteWriteResult>>
    deleteRecords(Self self, std::vector<CloudNoteWrite> writes);
    static Task<PreparedSaves> prepareSaves(Self self, std::vector<CloudNoteWrite> writes);
    static Task<std::vector<CloudNoteWriteResult>> saveRecords(Self self,
                                                               std::vector<CloudRecord> records);
    // A failure of the service, with zoneReady reset when it says the zone is gone.
    [[noreturn]] void rethrowMapped(std::exception_ptr error);

    const std::shared_ptr<CloudRecordService> service_;
    Strand strand_;
    bool zoneReady_ = false;
};

} // namespace orlune
