#include "OrluneData/CloudRecords/PostgresCloudRecordService.hpp"

#include "Core/Base/Sha256.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Services/SecureCredentialStore.hpp"
#include "OrluneData/CloudRecords/PostgresCloudRecordSchema.hpp"
#include "OrluneData/CloudRecords/StoredRecordRequests.hpp"

#include <libpq-fe.h>

#include <stdexcept>
#include <vector>

namespace orlune {

using namespace storedrecords;

namespace {

using Params = std::vector<std::optional<std::string>>;

// A login failure is the account's, anything else at connection time the network's.
CloudRecordError connectionError(PGconn* conn) {
    const std::string message = conn ? PQerrorMessage(conn) : "out of memory";
    if (message.find("authentication failed") != std::string::npos ||
        message.find("password") != std::string::npos) {
        return CloudRecordError(CloudRecordError::notAuthenticated, "the server refused the login");
    }
    return CloudRecordError(CloudRecordError::networkUnavailable, "the server cannot be reached");
}

CloudRecordError statementError(PGconn* conn, const PGresult* result) {
    if (PQstatus(conn) != CONNECTION_OK) {
        return CloudRecordError(CloudRecordError::networkFailure, "the connection was lost");
    }
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    const std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
    if (code.rfind("08", 0) == 0) {
        return CloudRecordError(CloudRecordError::networkFailure, message);
    }
    if (code == "28P01" || code == "28000") {
        return CloudRecordError(CloudRecordError::notAuthenticated, message);
    }
    if (code == "42501") {
        return CloudRecordError(CloudRecordError::permissionFailure, message);
    }
    if (code == "53100") {
        return CloudRecordError(CloudRecordError::quotaExceeded, message);
    }
    if (code == "40001" || code == "40P01" || code == "55P03" || code == "57014") {
        return CloudRecordError(CloudRecordError::zoneBusy, message);
    }
    if (code.rfind("57P", 0) == 0) {
        return CloudRecordError(CloudRecordError::serviceUnavailable, message);
    }
    return CloudRecordError(CloudRecordError::internalError, message);
}

class Result {
public:
    explicit Result(PGresult* r)
        : r_(r) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() { PQclear(r_); }

    int rows() const { return PQntuples(r_); }
    bool isNull(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
    std::string text(int row, int column) const { return PQgetvalue(r_, row, column); }
    std::optional<std::string> optionalText(int row, int column) const {
        if (isNull(row, column)) {
            return std::nullopt;
        }
        return text(row, column);
    }
    std::int64_t int64(int row, int column) const { return std::stoll(text(row, column)); }
    std::int64_t affected() const {
        const char* n = PQcmdTuples(r_);
        return n && *n ? std::stoll(n) : 0;
    }

private:
    PGresult* r_;
};

// Runs one statement with its values bound as text parameters.
std::unique_ptr<Result> run(PGconn* conn, const char* sql, const Params& params = {}) {
    std::vector<const char*> values;
    for (const auto& p : params) {
        values.push_back(p ? p->c_str() : nullptr);
    }
    PGresult* raw = PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0);
    auto result = std::make_unique<Result>(raw);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw statementError(conn, raw);
    }
    return result;
}

// Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(PGconn* conn)
        : conn_(conn) {
        run(conn_, "BEGIN");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (open_) {
            PQclear(PQexec(conn_, "ROLLBACK"));
        }
    }
    void commit() {
        run(conn_, "COMMIT");
        open_ = false;
    }

private:
    PGconn* conn_;
    bool open_ = true;
};

struct Zone {
    std::int64_t epoch = 0;
    std::int64_t nextSeq = 1;
};

// The zone's row, locked for the transaction when `lock` is set.
Zone requireZone(PGconn* conn, const std::string& zone, bool lock) {
    const char* sql = lock ? "SELECT epoch, present, next_seq FROM orlune_cloud_zones "
                             "WHERE owner = current_user AND name = $1 FOR UPDATE"
                           : "SELECT epoch, present, next_seq FROM orlune_cloud_zones "
                             "WHERE owner = current_user AND name = $1";
    const auto r = run(conn, sql, {zone});
    requireLiveZone(r->rows() > 0, r->rows() > 0 && r->text(0, 1) == "t");
    return Zone{r->int64(0, 0), r->int64(0, 2)};
}

std::optional<CloudRecord> liveRecord(PGconn* conn, const std::string& zone,
                                      const std::string& name) {
    const auto r = run(conn,
                       "SELECT type, tag, payload FROM orlune_cloud_records WHERE owner = "
                       "current_user AND zone = $1 AND name = $2 AND payload IS NOT NULL",
                       {zone, name});
    if (r->rows() == 0) {
        return std::nullopt;
    }
    return recordFrom(name, r->text(0, 0), r->optionalText(0, 1), r->text(0, 2));
}

// Deletes the live record at feed position `seq`, while its tag is the one asked for; whether a
// row matched.
bool deleteRow(PGconn* conn, const std::string& zone, const CloudRecordService::Deletion& d,
               std::int64_t seq) {
    const auto done =
        d.ifChangeTag ? run(conn,
                            "UPDATE orlune_cloud_records SET tag = NULL, payload = NULL, seq = $4 "
                            "WHERE owner = current_user AND zone = $1 AND name = $2 AND tag = $3 "
                            "AND payload IS NOT NULL",
                            {zone, d.recordName, d.ifChangeTag, std::to_string(seq)})
                      : run(conn,
                            "UPDATE orlune_cloud_records SET tag = NULL, payload = NULL, seq = $3 "
                            "WHERE owner = current_user AND zone = $1 AND name = $2 "
                            "AND payload IS NOT NULL",
                            {zone, d.recordName, std::to_string(seq)});
    return done->affected() == 1;
}

// Saves the record under `tag` at feed position `seq`, over the live one of its change tag (or,
// for a record without a tag, where none is live); whether a row matched.
bool saveRow(PGconn* conn, const std::string& zone, const CloudRecord& record,
             const std::string& tag, std::int64_t seq) {
    const std::string payload = CloudRecord::encodeValues(record.encryptedValues);
    const auto done =
        record.changeTag
            ? run(conn,
                  "UPDATE orlune_cloud_records SET type = $3, tag = $5, payload = $6, "
                  "seq = $7 WHERE owner = current_user AND zone = $1 AND name = $2 "
                  "AND tag = $4 AND payload IS NOT NULL",
                  {zone, record.recordName, record.recordType, record.changeTag, tag, payload,
                   std::to_string(seq)})
            : run(conn,
                  "INSERT INTO orlune_cloud_records (owner, zone, name, type, tag, "
                  "payload, seq) VALUES (current_user, $1, $2, $3, $4, $5, $6) "
                  "ON CONFLICT (owner, zone, name) DO UPDATE SET type = EXCLUDED.type, "
                  "tag = EXCLUDED.tag, payload = EXCLUDED.payload, seq = EXCLUDED.seq "
                  "WHERE orlune_cloud_records.payload IS NULL",
                  {zone, record.recordName, record.recordType, tag, payload, std::to_string(seq)});
    return done->affected() == 1;
}

// A written row takes its feed position; a write that matched no row is answered with what the
// server holds, or that nothing is there.
std::optional<CloudRecordError> answer(PGconn* conn, const std::string& zone,
                                       const std::string& name, bool written, std::int64_t& seq) {
    if (!written) {
        return refusal(liveRecord(conn, zone, name));
    }
    ++seq;
    return std::nullopt;
}

} // namespace

struct PostgresCloudRecordService::Connection {
    PGconn* conn = nullptr;
    ~Connection() { PQfinish(conn); }
};

std::string PostgresCloudRecordService::passwordAccount(const std::string& connection) {
    return "note-sync-postgres:" + sha256Hex(connection);
}

PostgresCloudRecordService::Options
PostgresCloudRecordService::optionsFrom(const std::string& connection,
                                        const SecureCredentialStore& credentials, int pageSize) {
    Options options;
    options.connection = connection;
    options.password = credentials.read(passwordAccount(connection));
    options.pageSize = pageSize;
    return options;
}

PostgresCloudRecordService::PostgresCloudRecordService(Options options)
    : options_(std::move(options))
    , connection_(std::make_unique<Connection>()) {
    char* error = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(options_.connection.c_str(), &error);
    if (!parsed) {
        PQfreemem(error);
        throw std::invalid_argument("the PostgreSQL connection string does not parse");
    }
    bool hasPassword = false;
    for (PQconninfoOption* o = parsed; o->keyword; ++o) {
        if (std::string_view(o->keyword) == "password" && o->val && *o->val) {
            hasPassword = true;
        }
    }
    PQconninfoFree(parsed);
    if (hasPassword) {
        // A password in the string would end up in settings, logs and shell history.
        throw std::invalid_argument(
            "the PostgreSQL connection string holds a password; keep it in the Secret Service");
    }
    std::vector<const char*> keys = {"dbname"};
    std::vector<const char*> values = {options_.connection.c_str()};
    if (options_.password) {
        keys.push_back("password");
        values.push_back(options_.password->c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    connection_->conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (PQstatus(connection_->conn) != CONNECTION_OK) {
        throw connectionError(connection_->conn);
    }
    PGconn* conn = connection_->conn;
    Transaction tx(conn);
    // Two machines starting together must not race to create the tables.
    run(conn, "SELECT pg_advisory_xact_lock(7400126419)");
    PQclear(PQexec(conn, "SET LOCAL client_min_messages = warning"));
    const auto schema = PQexec(conn, std::string(kPostgresCloudRecordSchema).c_str());
    const bool ok = schema && PQresultStatus(schema) == PGRES_COMMAND_OK;
    if (!ok) {
        const CloudRecordError e = statementError(conn, schema);
        PQclear(schema);
        throw e;
    }
    PQclear(schema);
    run(conn,
        "INSERT INTO orlune_cloud_meta (owner, key, value) VALUES (current_user, 'user_id', $1) "
        "ON CONFLICT DO NOTHING",
        {"_" + Uuid::random().uuidString()});
    tx.commit();
}

PostgresCloudRecordService::~PostgresCloudRecordService() = default;

template <class F>
auto PostgresCloudRecordService::guarded(F&& f) {
    const std::lock_guard lock(mutex_);
    PGconn* conn = connection_->conn;
    if (PQstatus(conn) != CONNECTION_OK) {
        PQreset(conn);
        if (PQstatus(conn) != CONNECTION_OK) {
            throw connectionError(conn);
        }
    }
    return f(conn);
}

Task<CloudRecordService::AccountStatus> PostgresCloudRecordService::accountStatus() {
    co_return AccountStatus::available;
}

Task<std::string> PostgresCloudRecordService::userRecordName() {
    co_return guarded([](PGconn* conn) {
        const auto r = run(conn, "SELECT current_user, value FROM orlune_cloud_meta "
                                 "WHERE owner = current_user AND key = 'user_id'");
        if (r->rows() == 0) {
            throw CloudRecordError(CloudRecordError::notAuthenticated, "no user id");
        }
        return r->text(0, 0) + ":" + r->text(0, 1);
    });
}

Task<void> PostgresCloudRecordService::saveZone(std::string zone) {
    guarded([&zone](PGconn* conn) {
        run(conn,
            "INSERT INTO orlune_cloud_zones (owner, name, epoch, present, next_seq) "
            "VALUES (current_user, $1, $2, true, 1) ON CONFLICT (owner, name) DO UPDATE "
            "SET epoch = EXCLUDED.epoch, present = true WHERE NOT orlune_cloud_zones.present",
            {zone, std::to_string(newEpoch())});
    });
    co_return;
}

void PostgresCloudRecordService::deleteZone(const std::string& zone) {
    guarded([&zone](PGconn* conn) {
        Transaction tx(conn);
        run(conn, "DELETE FROM orlune_cloud_records WHERE owner = current_user AND zone = $1",
            {zone});
        run(conn,
            "UPDATE orlune_cloud_zones SET present = false WHERE owner = current_user AND name = "
            "$1",
            {zone});
        tx.commit();
    });
}

Task<std::vector<CloudRecordService::FetchedRecord>>
PostgresCloudRecordService::fetchRecords(std::string zone, std::vector<std::string> names) {
    co_return guarded([&zone, &names](PGconn* conn) {
        requireZone(conn, zone, false);
        return fetchEach(
            names, [conn, &zone](const std::string& name) { return liveRecord(conn, zone, name); });
    });
}

Task<CloudRecordService::ModifyResult>
PostgresCloudRecordService::modifyRecords(std::string zone, std::vector<CloudRecord> saving,
                                          std::vector<Deletion> deleting) {
    co_return guarded([&zone, &saving, &deleting](PGconn* conn) {
        Transaction tx(conn);
        // Holding the zone's row serialises the writers of the zone, so sequence numbers
        // commit in order and the feed never skips one.
        const Zone z = requireZone(conn, zone, true);
        std::int64_t seq = z.nextSeq;
        const ModifyResult result = modifyEach(
            saving, deleting,
            [conn, &zone, &seq](const Deletion& d) {
                return answer(conn, zone, d.recordName, deleteRow(conn, zone, d, seq), seq);
            },
            [conn, &zone, &seq](const CloudRecord& record, const std::string& tag) {
                return answer(conn, zone, record.recordName, saveRow(conn, zone, record, tag, seq),
                              seq);
            });
        run(conn,
            "UPDATE orlune_cloud_zones SET next_seq = $2 WHERE owner = current_user AND name = $1",
            {zone, std::to_string(seq)});
        tx.commit();
        return result;
    });
}

Task<CloudRecordService::ZoneChanges>
PostgresCloudRecordService::zoneChanges(std::string zone,
                                        std::optional<std::vector<std::uint8_t>> token) {
    const int pageSize = options_.pageSize;
    co_return guarded([&zone, &token, pageSize](PGconn* conn) {
        const Zone z = requireZone(conn, zone, false);
        const std::int64_t after = sequenceAfter(token, z.epoch);
        const auto r = run(conn,
                           "SELECT name, type, tag, payload, seq FROM orlune_cloud_records "
                           "WHERE owner = current_user AND zone = $1 AND seq > $2 "
                           "ORDER BY seq LIMIT $3",
                           {zone, std::to_string(after), std::to_string(pageSize + 1)});
        ZoneChangePage page(z.epoch, after, pageSize);
        for (int row = 0; row < r->rows(); ++row) {
            if (!page.add(r->text(row, 0), r->text(row, 1), r->optionalText(row, 2),
                          r->optionalText(row, 3), r->int64(row, 4))) {
                break;
            }
        }
        return std::move(page).finish();
    });
}

} // namespace orlune
