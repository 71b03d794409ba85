/*
 * Stores zones, records and the change feed in one SQLite database. Calls that touch the database
 * run inside guarded(), which holds mutex_ throughout and turns SqliteError into CloudRecordError.
 * Every accepted save or deletion takes the next sequence number of its zone, and zoneChanges
 * reads the rows back in that order. The rules for tags, refusals, tokens and pages come from the
 * storedrecords functions, which call back here for the rows.
 */
#include "OrluneData/CloudRecords/SqliteCloudRecordService.hpp"

#include "Core/Base/Uuid.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "OrluneData/CloudRecords/SqliteCloudRecordSchema.hpp"
#include "OrluneData/CloudRecords/StoredRecordRequests.hpp"
#include "OrluneData/Sqlite/PrivateDatabaseFile.hpp"
#include "OrluneData/Sqlite/SqliteError.hpp"
#include "OrluneData/Sqlite/SqliteTransaction.hpp"

#include <sqlite3.h>

#include <system_error>

namespace orlune {

using namespace storedrecords;

namespace {

// nextSeq is the number the next write takes. It starts at 1 so that position 0 means "before
// everything". A deleted zone keeps its row with present false.
struct ZoneRow {
    std::int64_t epoch = 0;
    bool present = false;
    std::int64_t nextSeq = 1;
};

std::optional<ZoneRow> loadZone(SqliteDatabase& db, const std::string& zone) {
    SqliteStatement s =
        db.prepare("SELECT epoch, present, next_seq FROM cloud_zones WHERE name = ?");
    s.bind(1, std::string_view(zone));
    if (!s.step()) {
        return std::nullopt;
    }
    return ZoneRow{s.int64(0), s.int64(1) != 0, s.int64(2)};
}

// The zone when it exists; zoneNotFound, or userDeletedZone for one that was deleted.
ZoneRow requireZone(SqliteDatabase& db, const std::string& zone) {
    const auto row = loadZone(db, zone);
    requireLiveZone(row.has_value(), row && row->present);
    // Never empty here: requireLiveZone has thrown if there was no row.
    return *row;
}

// The live record of that name, if any.
std::optional<CloudRecord> liveRecord(SqliteDatabase& db, const std::string& zone,
                                      const std::string& name) {
    // The payload condition leaves tombstones out, so a deleted record reads as missing and its
    // name can be saved again without a tag.
    SqliteStatement s = db.prepare("SELECT type, tag, payload FROM cloud_records "
                                   "WHERE zone = ? AND name = ? AND payload IS NOT NULL");
    s.bind(1, std::string_view(zone));
    s.bind(2, std::string_view(name));
    if (!s.step()) {
        return std::nullopt;
    }
    return recordFrom(name, s.text(0), s.optionalText(1), s.text(2));
}

// Checks nothing itself; the caller has compared tags inside its transaction. The primary key
// (zone, name) keeps one row per record, so a rewrite moves it along the feed: a record written at
// 4 and again at 9 is reported once, at 9, to a reader standing at 3.
void writeRow(SqliteDatabase& db, const std::string& zone, const std::string& name,
              const std::string& type, const std::optional<std::string>& tag,
              const std::optional<std::string>& payload, std::int64_t seq) {
    SqliteStatement s =
        db.prepare("INSERT OR REPLACE INTO cloud_records "
                   "(zone, name, type, tag, payload, seq) VALUES (?, ?, ?, ?, ?, ?)");
    s.bind(1, std::string_view(zone));
    s.bind(2, std::string_view(name));
    s.bind(3, std::string_view(type));
    s.bind(4, tag);
    s.bind(5, payload);
    s.bind(6, seq);
    s.run();
}

// Busy and full get codes of their own so that a caller can tell a passing state from a broken
// database. Busy means that another connection kept its lock past the busy timeout.
CloudRecordError mapped(const SqliteError& e) {
    switch (e.code()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return CloudRecordError(CloudRecordError::zoneBusy, "the record database is busy");
    case SQLITE_FULL:
        return CloudRecordError(CloudRecordError::quotaExceeded, "the record database is full");
    default:
        return CloudRecordError(CloudRecordError::internalError, e.what());
    }
}

} // namespace

// Does not go through guarded(), so SQLite failures leave here as SqliteError.
SqliteCloudRecordService::SqliteCloudRecordService(const std::filesystem::path& file,
                                                   Options options)
    : options_(options)
    , db_([&file] {
        // A folder this service makes is private; a folder the user named is left as it is.
        std::error_code error;
        // A bare file name such as "records.db" has no parent path and skips this step.
        if (file.has_parent_path() && !std::filesystem::exists(file.parent_path()) &&
            !ensurePrivateDirectory(file.parent_path(), error)) {
            throw std::filesystem::filesystem_error("cannot create the record database folder",
                                                    file.parent_path(), error);
        }
        preparePrivateDatabaseFile(file, "the record database");
        return SqliteDatabase::open(file);
    }()) {
    // Set before the first statement, since switching to WAL needs a lock that another service on
    // the same file may hold.
    db_.setBusyTimeout(options_.busyTimeout);
    // SQLite answers with the mode now in force instead of failing when it cannot switch, so the
    // answer has to be compared.
    const std::string mode = db_.queryText("PRAGMA journal_mode = WAL");
    if (mode != "wal") {
        throw SqliteError(SQLITE_ERROR, SQLITE_ERROR, "the record database cannot use WAL");
    }
    // In WAL mode, FULL syncs the log at each commit. With less, a power cut could undo commits
    // whose tags and feed positions callers already hold.
    db_.execute("PRAGMA synchronous = FULL");
    SqliteTransaction tx(db_);
    db_.execute(kSqliteCloudRecordSchema);
    // The first id stored wins; on later openings the fresh UUID is ignored. The id has to stay
    // the same, because SealingCloudRecordService finds its key under it.
    SqliteStatement user =
        db_.prepare("INSERT OR IGNORE INTO cloud_meta (key, value) VALUES ('user_id', ?)");
    user.bind(1, std::string_view("_" + Uuid::random().uuidString()));
    user.run();
    tx.commit();
}

// The mutex is not recursive, so f must not call another guarded method. A CloudRecordError thrown
// by f, such as zoneNotFound, passes through unchanged.
template <class F>
auto SqliteCloudRecordService::guarded(F&& f) {
    const std::lock_guard lock(mutex_);
    try {
        return f();
    } catch (const SqliteError& e) {
        throw mapped(e);
    }
}

Task<CloudRecordService::AccountStatus> SqliteCloudRecordService::accountStatus() {
    co_return AccountStatus::available;
}

Task<std::string> SqliteCloudRecordService::userRecordName() {
    co_return guarded(
        [this] { return db_.queryText("SELECT value FROM cloud_meta WHERE key = 'user_id'"); });
}

Task<void> SqliteCloudRecordService::saveZone(std::string zone) {
    guarded([this, &zone] {
        SqliteTransaction tx(db_);
        const auto row = loadZone(db_, zone);
        if (!row) {
            SqliteStatement s = db_.prepare(
                "INSERT INTO cloud_zones (name, epoch, present, next_seq) VALUES (?, ?, 1, 1)");
            s.bind(1, std::string_view(zone));
            s.bind(2, newEpoch());
            s.run();
        } else if (!row->present) {
            // The new epoch makes tokens from before the deletion expire. next_seq carries on from
            // its old value. A zone that is present matches neither branch, so saving it again
            // keeps its epoch and its tokens.
            SqliteStatement s =
                db_.prepare("UPDATE cloud_zones SET epoch = ?, present = 1 WHERE name = ?");
            s.bind(1, newEpoch());
            s.bind(2, std::string_view(zone));
            s.run();
        }
        tx.commit();
    });
    co_return;
}

// Deletes the rows outright, without tombstones, so the feed never reports these records as
// deleted. The zone's own row stays: it lets requireZone answer userDeletedZone rather than
// zoneNotFound.
void SqliteCloudRecordService::deleteZone(const std::string& zone) {
    guarded([this, &zone] {
        SqliteTransaction tx(db_);
        SqliteStatement records = db_.prepare("DELETE FROM cloud_records WHERE zone = ?");
        records.bind(1, std::string_view(zone));
        records.run();
        SqliteStatement s = db_.prepare("UPDATE cloud_zones SET present = 0 WHERE name = ?");
        s.bind(1, std::string_view(zone));
        s.run();
        tx.commit();
    });
}

Task<std::vector<CloudRecordService::FetchedRecord>>
SqliteCloudRecordService::fetchRecords(std::string zone, std::vector<std::string> names) {
    co_return guarded([this, &zone, &names] {
        // A missing zone fails the whole request; a missing record only marks its own entry.
        requireZone(db_, zone);
        return fetchEach(
            names, [this, &zone](const std::string& name) { return liveRecord(db_, zone, name); });
    });
}

Task<CloudRecordService::ModifyResult>
SqliteCloudRecordService::modifyRecords(std::string zone, std::vector<CloudRecord> saving,
                                        std::vector<Deletion> deleting) {
    co_return guarded([this, &zone, &saving, &deleting] {
        SqliteTransaction tx(db_);
        // Read inside the transaction, so that no other service on the file can take the same
        // sequence numbers.
        const ZoneRow row = requireZone(db_, zone);
        std::int64_t seq = row.nextSeq;
        // A refusal concerns one record, and the others are still committed. Refused ones use no
        // number: from next_seq 5, a deletion takes 5, a refused save none, the next save 6, and 7
        // is stored.
        const ModifyResult result = modifyEach(
            saving, deleting,
            [this, &zone, &seq](const Deletion& deletion) -> std::optional<CloudRecordError> {
                const auto existing = liveRecord(db_, zone, deletion.recordName);
                // A deletion without ifChangeTag removes whatever version is live; with one, only
                // that version.
                if (!existing ||
                    (deletion.ifChangeTag && existing->changeTag != deletion.ifChangeTag)) {
                    return refusal(existing);
                }
                writeRow(db_, zone, deletion.recordName, existing->recordType, std::nullopt,
                         std::nullopt, seq++);
                return std::nullopt;
            },
            [this, &zone, &seq](const CloudRecord& record,
                                const std::string& tag) -> std::optional<CloudRecordError> {
                const auto existing = liveRecord(db_, zone, record.recordName);
                // A record without a tag is saved only where none is live.
                if (existing ? existing->changeTag != record.changeTag
                             : record.changeTag.has_value()) {
                    return refusal(existing);
                }
                writeRow(db_, zone, record.recordName, record.recordType, tag,
                         CloudRecord::encodeValues(record.encryptedValues), seq++);
                return std::nullopt;
            });
        // Committed together with the rows. Without it the next request would reuse these numbers,
        // and readers already past them would miss its changes.
        SqliteStatement next = db_.prepare("UPDATE cloud_zones SET next_seq = ? WHERE name = ?");
        next.bind(1, seq);
        next.bind(2, std::string_view(zone));
        next.run();
        tx.commit();
        return result;
    });
}

Task<CloudRecordService::ZoneChanges>
SqliteCloudRecordService::zoneChanges(std::string zone,
                                      std::optional<std::vector<std::uint8_t>> token) {
    co_return guarded([this, &zone, &token] {
        const ZoneRow row = requireZone(db_, zone);
        const std::int64_t after = sequenceAfter(token, row.epoch);
        SqliteStatement s = db_.prepare("SELECT name, type, tag, payload, seq FROM cloud_records "
                                        "WHERE zone = ? AND seq > ? ORDER BY seq LIMIT ?");
        s.bind(1, std::string_view(zone));
        s.bind(2, after);
        // One row more than a page shows whether more follow: with 200 per page, a 201st row makes
        // add() set moreComing and return false. If exactly 200 remain, the loop just ends.
        s.bind(3, static_cast<std::int64_t>(options_.pageSize) + 1);
        ZoneChangePage page(row.epoch, after, options_.pageSize);
        while (s.step()) {
            if (!page.add(s.text(0), s.text(1), s.optionalText(2), s.optionalText(3), s.int64(4))) {
                break;
            }
        }
        return std::move(page).finish();
    });
}

} // namespace orlune
