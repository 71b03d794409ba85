/*
 * Applies the rules of record requests without touching a database. fetchEach and modifyEach walk
 * through a request and call back for each stored row, turning the outcomes into entries of the
 * answer. For the change feed, sequenceAfter turns a token into a position, the caller adds the
 * rows after it to a ZoneChangePage in ascending sequence, and finish() yields the token for the
 * next call.
 */
#include "OrluneData/CloudRecords/StoredRecordRequests.hpp"

#include "Core/Base/SecureRandom.hpp"
#include "Core/Base/Uuid.hpp"
#include "OrluneData/CloudRecords/CloudChangeToken.hpp"

namespace orlune::storedrecords {

namespace {

CloudRecordError unknownItem() {
    return CloudRecordError(CloudRecordError::unknownItem, "no such record");
}

} // namespace

// The shift leaves 63 bits, so the result is never negative. Zero is drawn again: bits 5 give 2,
// bits 1 give 0 and another draw.
std::int64_t newEpoch() {
    std::int64_t epoch = 0;
    do {
        std::uint64_t bits = 0;
        secureRandomBytes(&bits, sizeof bits);
        epoch = static_cast<std::int64_t>(bits >> 1);
    } while (epoch == 0);
    return epoch;
}

void requireLiveZone(bool exists, bool present) {
    if (!exists) {
        throw CloudRecordError(CloudRecordError::zoneNotFound, "no such zone");
    }
    if (!present) {
        throw CloudRecordError(CloudRecordError::userDeletedZone, "the zone was deleted");
    }
}

// A payload that does not decode yields a damaged record instead of a throw, so one bad row does
// not fail a whole fetch or page. The tag is kept, so the record can still be replaced or deleted.
CloudRecord recordFrom(const std::string& name, const std::string& type,
                       std::optional<std::string> tag, const std::string& payload) {
    CloudRecord record;
    record.recordName = name;
    record.recordType = type;
    record.changeTag = std::move(tag);
    try {
        record.encryptedValues = CloudRecord::decodeValues(payload);
    } catch (const std::exception&) {
        record.readability = CloudRecord::Readability::damaged;
    }
    return record;
}

CloudRecord oversizedRecord(const std::string& name, const std::string& type,
                            std::optional<std::string> tag) {
    CloudRecord record;
    record.recordName = name;
    record.recordType = type;
    record.changeTag = std::move(tag);
    record.readability = CloudRecord::Readability::damaged;
    return record;
}

// Hands the live record back with the conflict, so the caller can settle it without another fetch.
CloudRecordError refusal(std::optional<CloudRecord> current) {
    if (current) {
        return CloudRecordError(CloudRecordError::serverRecordChanged,
                                "the record changed on the server", std::move(current));
    }
    return unknownItem();
}

// Gives one entry per name in the order asked, repeated names included.
std::vector<CloudRecordService::FetchedRecord>
fetchEach(const std::vector<std::string>& names,
          const std::function<std::optional<CloudRecord>(const std::string&)>& live) {
    std::vector<CloudRecordService::FetchedRecord> out;
    for (const std::string& name : names) {
        CloudRecordService::FetchedRecord fetched;
        fetched.recordName = name;
        fetched.record = live(name);
        if (!fetched.record) {
            fetched.error = unknownItem();
        }
        out.push_back(std::move(fetched));
    }
    return out;
}

CloudRecordService::ModifyResult
modifyEach(const std::vector<CloudRecord>& saving,
           const std::vector<CloudRecordService::Deletion>& deleting,
           const DeleteAttempt& tryDelete, const SaveAttempt& trySave) {
    CloudRecordService::ModifyResult result;
    // Deletions come before saves. A request that deletes "A" and saves an untagged "A" succeeds
    // in this order; the other way round the save would meet the live record and be refused.
    for (const CloudRecordService::Deletion& deletion : deleting) {
        CloudRecordService::DeleteResult r;
        r.recordName = deletion.recordName;
        r.error = tryDelete(deletion);
        result.deletions.push_back(std::move(r));
    }
    for (const CloudRecord& record : saving) {
        CloudRecordService::SaveResult r;
        r.recordName = record.recordName;
        // Made before the attempt, so that the stored row and the answer carry the same tag.
        const std::string tag = Uuid::random().uuidString();
        r.error = trySave(record, tag);
        if (!r.error) {
            CloudRecord saved = record;
            saved.changeTag = tag;
            saved.readability = CloudRecord::Readability::readable;
            r.saved = std::move(saved);
        }
        result.saves.push_back(std::move(r));
    }
    return result;
}

// Position 0 reads the whole feed; no token, or one that does not parse, starts there. With zone
// epoch 7, a token of epoch 7 and sequence 12 gives 12, while one of epoch 6 has expired.
std::int64_t sequenceAfter(const std::optional<std::vector<std::uint8_t>>& token,
                           std::int64_t epoch) {
    if (!token) {
        return 0;
    }
    const auto parsed = CloudChangeToken::parse(*token);
    if (!parsed) {
        return 0;
    }
    if (parsed->epoch != epoch) {
        throw CloudRecordError(CloudRecordError::changeTokenExpired, "the change token expired");
    }
    return parsed->sequence;
}

ZoneChangePage::ZoneChangePage(std::int64_t epoch, std::int64_t after, int pageSize)
    : epoch_(epoch)
    , last_(after)
    , pageSize_(pageSize) {}

bool ZoneChangePage::add(std::string name, const std::string& type, std::optional<std::string> tag,
                         const std::optional<std::string>& payload, std::int64_t seq,
                         bool oversized) {
    // Tested before the row is added, so the last record may carry a page past maximumPageBytes.
    // The row turned away does not move last_, and the next page begins with it.
    if (static_cast<int>(changes_.changes.size()) == pageSize_ || bytes_ >= maximumPageBytes) {
        changes_.moreComing = true;
        return false;
    }
    CloudRecordService::ZoneChange change;
    change.recordName = std::move(name);
    // A record over the limit is reported as damaged, undecoded and not counted in bytes_. A row
    // with neither payload nor the oversized mark is a deletion and leaves change.record empty.
    if (oversized || (payload && payload->size() > maximumRecordBytes)) {
        change.record = oversizedRecord(change.recordName, type, std::move(tag));
    } else if (payload) {
        bytes_ += payload->size();
        change.record = recordFrom(change.recordName, type, std::move(tag), *payload);
    }
    last_ = seq;
    // Lets a reader that stops within the page resume right after this change.
    change.tokenAfter = CloudChangeToken{epoch_, last_}.bytes();
    changes_.changes.push_back(std::move(change));
    return true;
}

// Moves the changes out, so the page is used up. With no rows added, the token repeats the
// starting position.
CloudRecordService::ZoneChanges ZoneChangePage::finish() && {
    changes_.token = CloudChangeToken{epoch_, last_}.bytes();
    return std::move(changes_);
}

} // namespace orlune::storedrecords
