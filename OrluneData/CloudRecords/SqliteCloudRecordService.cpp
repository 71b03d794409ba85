#include "OrluneData/CloudRecords/SqliteCloudRecordService.hpp"

#include "Core/Base/SecureRandom.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "OrluneData/CloudRecords/CloudChangeToken.hpp"
#include "OrluneData/CloudRecords/SqliteCloudRecordSchema.hpp"
#include "OrluneData/Sqlite/PrivateDatabaseFile.hpp"
#include "OrluneData/Sqlite/SqliteError.hpp"
#include "OrluneData/Sqlite/SqliteTransaction.hpp"

#include <sqlite3.h>

#include <system_error>

namespace orlune {

namespace {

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
    if (!row) {
        throw CloudRecordError(CloudRecordError::zoneNotFound, "no such zone");
    }
    if (!row->present) {
        throw CloudRecordError(CloudRecordError::userDeletedZone, "the zone was deleted");
    }
    return *row;
}

std::int64_t newEpoch() {
    std::int64_t epoch = 0;
    do {
        std::uint64_t bits = 0;
        secureRandomBytes(&bits, sizeof bits);
        epoch = static_cast<std::int64_t>(bits >> 1);
    } while (epoch == 0);
    return epoch;
}

CloudRecord recordFrom(const std::string& name, const std::string& type,
                       std::optional<std::string> tag, const std::string& payload) {
    CloudRecord record;
    record.recordName = name;
    record.recordType = type;
    record.changeTag = std::move(tag);
    try {
        record.encryptedValues = CloudRecord::decodeValues(payload);
    } catch (const std::exception&) {
        record.valuesUnreadable = true;
    }
    return record;
}

// The live record of that name, if any.
std::optional<CloudRecord> liveRecord(SqliteDatabase& db, const std::string& zone,
                                      const std::string& name) {
    SqliteStatement s = db.prepare("SELECT type, tag, payload FROM cloud_records "
                                   "WHERE zone = ? AND name = ? AND payload IS NOT NULL");
    s.bind(1, std::string_view(zone));
    s.bind(2, std::string_view(name));
    if (!s.step()) {
        return std::nullopt;
    }
    return recordFrom(name, s.text(0), s.optionalText(1), s.text(2));
}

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

SqliteCloudRecordService::SqliteCloudRecordService(const std::filesystem::path& file,
                                                   Options options)
    : options_(options)
    , db_([&file] {
        // A folder this service makes is private; a folder the user named is left as it is.
        std::error_code error;
        if (file.has_parent_path() && !std::filesystem::exists(file.parent_path()) &&
            !ensurePrivateDirectory(file.parent_path(), error)) {
            throw std::filesystem::filesystem_error("cannot create the record database folder",
                                                    file.parent_path(), error);
        }
        preparePrivateDatabaseFile(file, "the record database");
        return SqliteDatabase::open(file);
    }()) {
    db_.setBusyTimeout(options_.busyTimeout);
    const std::string mode = db_.queryText("PRAGMA journal_mode = WAL");
    if (mode != "wal") {
        throw SqliteError(SQLITE_ERROR, SQLITE_ERROR, "the record database cannot use WAL");
    }
    db_.execute("PRAGMA synchronous = FULL");
    SqliteTransaction tx(db_);
    db_.execute(kSqliteCloudRecordSchema);
    SqliteStatement user =
        db_.prepare("INSERT OR IGNORE INTO cloud_meta (key, value) VALUES ('user_id', ?)");
    user.bind(1, std::string_view("_" + Uuid::random().uuidString()));
    user.run();
    tx.commit();
}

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
        requireZone(db_, zone);
        std::vector<FetchedRecord> out;
        for (const std::string& name : names) {
            FetchedRecord fetched;
            fetched.recordName = name;
            fetched.record = liveRecord(db_, zone, name);
            if (!fetched.record) {
                fetched.error = CloudRecordError(CloudRecordError::unknownItem, "no such record");
            }
            out.push_back(std::move(fetched));
        }
        return out;
    });
}

Task<CloudRecordService::ModifyResult>
SqliteCloudRecordService::modifyRecords(std::string zone, std::vector<CloudRecord> saving,
                                        std::vector<Deletion> deleting) {
    co_return guarded([this, &zone, &saving, &deleting] {
        SqliteTransaction tx(db_);
        const ZoneRow row = requireZone(db_, zone);
        std::int64_t seq = row.nextSeq;
        ModifyResult result;
        for (const Deletion& deletion : deleting) {
            DeleteResult r;
            r.recordName = deletion.recordName;
            const auto existing = liveRecord(db_, zone, deletion.recordName);
            if (!existing) {
                r.error = CloudRecordError(CloudRecordError::unknownItem, "no such record");
            } else if (deletion.ifChangeTag && existing->changeTag != deletion.ifChangeTag) {
                r.error = CloudRecordError(CloudRecordError::serverRecordChanged,
                                           "the record changed on the server", existing);
            } else {
                writeRow(db_, zone, deletion.recordName, existing->recordType, std::nullopt,
                         std::nullopt, seq++);
            }
            result.deletions.push_back(std::move(r));
        }
        for (const CloudRecord& record : saving) {
            SaveResult r;
            r.recordName = record.recordName;
            const auto existing = liveRecord(db_, zone, record.recordName);
            if (existing && existing->changeTag != record.changeTag) {
                r.error = CloudRecordError(CloudRecordError::serverRecordChanged,
                                           "the record changed on the server", existing);
            } else if (!existing && record.changeTag) {
                r.error = CloudRecordError(CloudRecordError::unknownItem, "no such record");
            } else {
                CloudRecord saved = record;
                saved.changeTag = Uuid::random().uuidString();
                saved.valuesUnreadable = false;
                writeRow(db_, zone, record.recordName, record.recordType, saved.changeTag,
                         CloudRecord::encodeValues(record.encryptedValues), seq++);
                r.saved = std::move(saved);
            }
            result.saves.push_back(std::move(r));
        }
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
        std::int64_t after = 0;
        if (token) {
            if (const auto parsed = CloudChangeToken::parse(*token)) {
                if (parsed->epoch != row.epoch) {
                    throw CloudRecordError(CloudRecordError::changeTokenExpired,
                                           "the change token expired");
                }
                after = parsed->sequence;
            }
        }
        SqliteStatement s = db_.prepare("SELECT name, type, tag, payload, seq FROM cloud_records "
                                        "WHERE zone = ? AND seq > ? ORDER BY seq LIMIT ?");
        s.bind(1, std::string_view(zone));
        s.bind(2, after);
        s.bind(3, static_cast<std::int64_t>(options_.pageSize) + 1);
        ZoneChanges changes;
        std::int64_t last = after;
        while (s.step()) {
            if (static_cast<int>(changes.changes.size()) == options_.pageSize) {
                changes.moreComing = true;
                break;
            }
            ZoneChange change;
            change.recordName = s.text(0);
            if (const auto payload = s.optionalText(3)) {
                change.record =
                    recordFrom(change.recordName, s.text(1), s.optionalText(2), *payload);
            }
            last = s.int64(4);
            change.tokenAfter = CloudChangeToken{row.epoch, last}.bytes();
            changes.changes.push_back(std::move(change));
        }
        changes.token = CloudChangeToken{row.epoch, last}.bytes();
        return changes;
    });
}

} // namespace orlune
