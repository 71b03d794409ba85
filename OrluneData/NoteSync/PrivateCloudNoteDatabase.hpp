#pragma once

#include "Core/Async/Strand.hpp"
#include "OrluneData/CloudRecords/CloudRecordService.hpp"
#include "OrluneData/NoteSync/CloudNoteDatabase.hpp"

#include <cstdint>
#include <exception>
#include <memory>

namespace orlune {

// The cloud note database over a record service: zone "OrluneNotes", one record of type
// "OrluneNote" per note named by its UUID, every note field in the record's values (sealed by
// the service below), writes conditional on the record's change tag. The server stores and
// orders the records but decides nothing about a note:
// - a deletion is a sealed tombstone (a record whose values say "deleted"), never a missing
//   row: a record the server deleted by itself is refused, logged and counted;
// - every write numbers itself one past the serial of the version it replaces (and past the one
//   the writer acknowledged), the serial being sealed with the record (SealedRecordValues), so
//   the engine can refuse an old version passed off as new;
// - a note record this machine cannot read (another key, damage) is reported as unreadable and
//   never holds up the records after it; a write over one whose version the writer did not
//   acknowledge is refused rather than blind.
// Every service failure is mapped to a NoteSyncError here, once. Operations run on a strand over
// the given executor.
class PrivateCloudNoteDatabase final
    : public CloudNoteDatabase,
      public std::enable_shared_from_this<PrivateCloudNoteDatabase> {
public:
    static constexpr const char* kZoneName = "OrluneNotes";
    static constexpr const char* kRecordType = "OrluneNote";
    // The version of a note the server holds no record of.
    static constexpr const char* kDeletedVersion = "deleted";
    // The value that makes a note record a tombstone.
    static constexpr const char* kDeletedKey = "deleted";

    // What a record of the zone holds for note sync.
    struct Decoded {
        enum class Kind {
            note,
            tombstone,
            // A note record this machine cannot read now.
            unreadable,
            // Not a note record: another type, or a name that is no UUID.
            foreign,
        };
        Kind kind = Kind::foreign;
        std::optional<SyncableNote> note;
        std::int64_t serial = 0;
        UnreadableNoteReason reason = UnreadableNoteReason::damaged;
    };

    PrivateCloudNoteDatabase(std::shared_ptr<CloudRecordService> service, Executor& executor);

    // The user's record name; accountUnavailable unless the account is available.
    Task<std::string> accountIdentity() override;
    // A page of changes after the cursor; an unreadable cursor starts over. The whole page is
    // read: unreadable note records are listed apart, deletions without a sealed tombstone are
    // refused (logged and counted).
    Task<RemoteNoteChanges> fetchChanges(std::optional<std::vector<std::uint8_t>> cursor) override;
    // Deletions first, then the writes answered before saving, then the saves; one records
    // fetch and one modify request.
    Task<std::vector<CloudNoteWriteResult>> write(std::vector<CloudNoteWrite> writes) override;
    Task<RemoteNoteChanges> fetchNotes(std::vector<Uuid> ids) override;
    // Asks the service below for the zone's key-check record, which the sealing service answers
    // only once it holds the account's note key (SealingCloudRecordService).
    Task<void> checkKey() override;

    static Decoded decode(const CloudRecord& record);
    // The note's fields and `serial` into the record's values; other keys stay, a tombstone's
    // mark goes.
    static void encode(const SyncableNote& note, std::int64_t serial, CloudRecord& record);
    // The record's values replaced by a tombstone of `serial`.
    static void encodeTombstone(std::int64_t serial, CloudRecord& record);
    // The one mapping of a service failure; Cancelled is not mapped (rethrow it instead).
    static NoteSyncError syncError(const std::exception_ptr& error);

private:
    using Self = std::shared_ptr<PrivateCloudNoteDatabase>;
    // How each write of a batch is answered: at once, or by the save of a record.
    struct Plan {
        std::vector<std::optional<CloudNoteWriteResult>> answers;
        std::vector<std::optional<std::size_t>> saving;
        std::vector<CloudRecord> records;
    };

    static Task<std::string> identityOnStrand(Self self);
    static Task<RemoteNoteChanges> fetchOnStrand(Self self,
                                                 std::optional<std::vector<std::uint8_t>> cursor);
    static Task<RemoteNoteChanges> fetchNotesOnStrand(Self self, std::vector<Uuid> ids);
    static Task<void> checkKeyOnStrand(Self self);
    static Task<std::vector<CloudNoteWriteResult>>
    writeOnStrand(Self self, std::vector<CloudNoteWrite> writes);
    static Task<void> ensureZone(Self self);
    static Task<Plan> plan(Self self, const std::vector<CloudNoteWrite>& writes);
    static CloudNoteWriteResult savedAnswer(const CloudNoteWrite& write, const CloudRecord& sent,
                                            const CloudRecordService::SaveResult& result);
    // A failure of the service, with zoneReady reset when it says the zone is gone.
    [[noreturn]] void rethrowMapped(std::exception_ptr error);

    const std::shared_ptr<CloudRecordService> service_;
    Strand strand_;
    bool zoneReady_ = false;
};

} // namespace orlune
