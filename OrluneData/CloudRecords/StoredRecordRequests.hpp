#pragma once

#include "OrluneData/CloudRecords/CloudRecordService.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the SQL-backed record services do alike above their statements: the same answers to the
// same stored rows, whichever database holds them. Each backend supplies only its queries.
namespace orlune::storedrecords {

// No record this client writes comes near it (a note's values, sealed); a stored row above it
// is reported as an unreadable record, not decoded.
inline constexpr std::size_t maximumRecordBytes = 64u << 20;
// A page of the change feed ends early once the records it holds reach this much; the next
// page goes on from there. With the row cap, what one page holds stays bounded whatever the
// server sends.
inline constexpr std::size_t maximumPageBytes = 64u << 20;

// A fresh positive zone epoch, never 0 (0 is the position before any change).
std::int64_t newEpoch();

// Throws zoneNotFound for a zone never made, userDeletedZone for one that was deleted.
void requireLiveZone(bool exists, bool present);

// A stored row as a record; a payload that does not decode leaves it damaged.
CloudRecord recordFrom(const std::string& name, const std::string& type,
                       std::optional<std::string> tag, const std::string& payload);
// A stored row whose payload is too large to read, as a damaged record.
CloudRecord oversizedRecord(const std::string& name, const std::string& type,
                            std::optional<std::string> tag);

// The answer to a write the stored change tag did not allow: serverRecordChanged with what the
// server holds, or unknownItem when nothing live is there.
CloudRecordError refusal(std::optional<CloudRecord> current);

// One result per name, in order: the live record from `live`, or unknownItem.
std::vector<CloudRecordService::FetchedRecord>
fetchEach(const std::vector<std::string>& names,
          const std::function<std::optional<CloudRecord>(const std::string&)>& live);

// Writes one record or deletion when the stored change tag allows it; otherwise the refusal.
using DeleteAttempt =
    std::function<std::optional<CloudRecordError>(const CloudRecordService::Deletion&)>;
// `tag` is the new change tag the write stores.
using SaveAttempt = std::function<std::optional<CloudRecordError>(const CloudRecord& record,
                                                                  const std::string& tag)>;

// Deletions first, then saves, each succeeding or failing on its own; a saved record comes back
// with its new tag.
CloudRecordService::ModifyResult
modifyEach(const std::vector<CloudRecord>& saving,
           const std::vector<CloudRecordService::Deletion>& deleting,
           const DeleteAttempt& tryDelete, const SaveAttempt& trySave);

// The sequence a feed request reads after: 0 without a token or for bytes that are no token;
// changeTokenExpired for a token of another epoch of the zone.
std::int64_t sequenceAfter(const std::optional<std::vector<std::uint8_t>>& token,
                           std::int64_t epoch);

// One page of the change feed, built from rows in sequence order. Backends read one row more
// than a page, so that the extra row tells that more are coming.
class ZoneChangePage {
public:
    ZoneChangePage(std::int64_t epoch, std::int64_t after, int pageSize);

    // Adds the row (a deletion when `payload` is absent and the row not `oversized`); false,
    // and moreComing, once the page is full, by its count or its bytes: stop reading then.
    bool add(std::string name, const std::string& type, std::optional<std::string> tag,
             const std::optional<std::string>& payload, std::int64_t seq, bool oversized = false);
    // The page with its token: the position after its last row, or `after` when it is empty.
    CloudRecordService::ZoneChanges finish() &&;

private:
    std::int64_t epoch_;
    std::int64_t last_;
    int pageSize_;
    std::size_t bytes_ = 0;
    CloudRecordService::ZoneChanges changes_;
};

} // namespace orlune::storedrecords
