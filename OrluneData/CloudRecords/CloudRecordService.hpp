#pragma once

#include "Core/Async/Task.hpp"
#include "OrluneData/CloudRecords/CloudRecord.hpp"
#include "OrluneData/CloudRecords/CloudRecordError.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The private record database note sync talks to: one account, zones of named records, a
// change tag per saved record and a change feed per zone. Whole-request failures throw
// CloudRecordError; per-record failures come back in the results. A cancelled caller sees
// Cancelled. Implementations serialise their own operations.
class CloudRecordService {
public:
    enum class AccountStatus {
        couldNotDetermine = 0,
        available = 1,
        restricted = 2,
        noAccount = 3
    };

    struct FetchedRecord {
        std::string recordName;
        // Exactly one of the two is present.
        std::optional<CloudRecord> record;
        std::optional<CloudRecordError> error;
    };
    struct Deletion {
        std::string recordName;
        // When present, the record is deleted only while its change tag is this one; otherwise
        // serverRecordChanged carries what the server holds.
        std::optional<std::string> ifChangeTag;
    };
    struct SaveResult {
        std::string recordName;
        std::optional<CloudRecord> saved;
        std::optional<CloudRecordError> error;
    };
    struct DeleteResult {
        std::string recordName;
        std::optional<CloudRecordError> error;
    };
    struct ModifyResult {
        std::vector<SaveResult> saves;
        std::vector<DeleteResult> deletions;
    };
    // One entry of the change feed: the record as it is now, or its deletion.
    struct ZoneChange {
        std::string recordName;
        // Absent for a deletion.
        std::optional<CloudRecord> record;
        // The feed position right after this entry.
        std::vector<std::uint8_t> tokenAfter;
    };
    struct ZoneChanges {
        // In feed order: each record once, at the position of its latest change.
        std::vector<ZoneChange> changes;
        std::vector<std::uint8_t> token;
        bool moreComing = false;
    };

    virtual ~CloudRecordService() = default;

    virtual Task<AccountStatus> accountStatus() = 0;
    // The signed-in user's record name; stable for the account.
    virtual Task<std::string> userRecordName() = 0;
    // Creates the zone when it does not exist; an existing zone is not an error.
    virtual Task<void> saveZone(std::string zone) = 0;
    // One result per name: the record, or unknownItem.
    virtual Task<std::vector<FetchedRecord>> fetchRecords(std::string zone,
                                                          std::vector<std::string> names) = 0;
    // Saves only records whose change tag is still the server's (a record without a tag only
    // where none exists): otherwise serverRecordChanged with the server's record. Each record
    // succeeds or fails on its own. Deleting a missing record gives unknownItem.
    virtual Task<ModifyResult> modifyRecords(std::string zone, std::vector<CloudRecord> saving,
                                             std::vector<Deletion> deleting) = 0;
    // The changes after `token` (from the start when absent or not a token of this service), a
    // page at a time. changeTokenExpired for a token of an earlier life of the zone;
    // zoneNotFound / userDeletedZone when the zone is gone.
    virtual Task<ZoneChanges> zoneChanges(std::string zone,
                                          std::optional<std::vector<std::uint8_t>> token) = 0;
};

} // namespace orlune
