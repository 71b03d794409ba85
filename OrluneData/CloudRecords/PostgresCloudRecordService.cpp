#include "OrluneData/CloudRecords/PostgresCloudRecordService.hpp"

#include "Core/Base/CHandle.hpp"
#include "Core/Base/Sha256.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Services/SecureCredentialStore.hpp"
#include "OrluneData/CloudRecords/PostgresCloudRecordSchema.hpp"
#include "OrluneData/CloudRecords/PostgresConnectionPolicy.hpp"
#include "OrluneData/CloudRecords/StoredRecordRequests.hpp"

#include <libpq-fe.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string_view>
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

// One row of an answer, read in single-row mode.
class Row {
public:
    explicit Row(const PGresult* r)
        : r_(r) {}

    bool isNull(int column) const { return PQgetisnull(r_, 0, column) != 0; }
    std::string text(int column) const { return PQgetvalue(r_, 0, column); }
    std::optional<std::string> optionalText(int column) const {
        if (isNull(column)) {
            return std::nullopt;
        }
        return text(column);
    }
    std::int64_t int64(int column) const { return std::stoll(text(column)); }
    std::size_t bytes() const {
        std::size_t total = 0;
        for (int c = 0; c < PQnfields(r_); ++c) {
            total += static_cast<std::size_t>(PQgetlength(r_, 0, c));
        }
        return total;
    }

private:
    const PGresult* r_;
};

using Result = CHandle<PGresult, PQclear>;
// Takes each row as it arrives; false once the caller has all it wants (the rest of the answer
// is read and dropped, a row at a time).
using RowSink = std::function<bool(const Row&)>;

// The server sent more rows than the statement can give: a hostile or broken server. The rest
// is not read; the connection is dropped (and made again by the next call).
[[noreturn]] void abandon(PGconn* conn, const std::string& why) {
    PQreset(conn);
    throw CloudRecordError(CloudRecordError::internalError, why);
}

// Runs one statement with its values bound as text parameters, reading its answer one row at a
// time: at most `maxRows` rows (the statement's own LIMIT, or what its key allows), so no answer
// is ever held whole. Returns the number of rows a command changed.
std::int64_t run(PGconn* conn, const char* sql, const Params& params = {}, int maxRows = 0,
                 const RowSink& onRow = {}) {
    std::vector<const char*> values;
    for (const auto& p : params) {
        values.push_back(p ? p->c_str() : nullptr);
    }
    if (PQsendQueryParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(),
                          nullptr, nullptr, 0) != 1 ||
        PQsetSingleRowMode(conn) != 1) {
        throw statementError(conn, nullptr);
    }
    std::optional<CloudRecordError> failure;
    std::int64_t affected = 0;
    int rows = 0;
    bool wanted = true;
    while (true) {
        const Result result(PQgetResult(conn));
        if (!result) {
            break;
        }
        switch (PQresultStatus(result.get())) {
        case PGRES_SINGLE_TUPLE:
            if (++rows > maxRows) {
                abandon(conn, "the server answered with more rows than the statement gives");
            }
            if (wanted && onRow) {
                wanted = onRow(Row(result.get()));
            }
            break;
        case PGRES_TUPLES_OK:
            break;
        case PGRES_COMMAND_OK: {
            const char* n = PQcmdTuples(result.get());
            affected = n && *n ? std::stoll(n) : 0;
            break;
        }
        default:
            if (!failure) {
                failure = statementError(conn, result.get());
            }
            break;
        }
    }
    if (failure) {
        throw *failure;
    }
    return affected;
}

// A statement and its values, for runPipelined.
struct Statement {
    const char* sql;
    Params params;
};

// At most this many statements go out before their answers are read: the answers of a batch
// (a command tag each) stay far below what the socket buffers hold, so neither side blocks.
constexpr std::size_t kMostStatementsInFlight = 256;

// Runs statements that return no rows, sent together and answered together (libpq's pipeline
// mode): a round trip per batch instead of one per statement. Returns the rows each changed, in
// order; throws the first failure once the whole answer is read (the server skips the rest of
// the batch after a failure, and the transaction is then aborted).
std::vector<std::int64_t> runPipelined(PGconn* conn, const std::vector<Statement>& statements) {
    std::vector<std::int64_t> affected;
    affected.reserve(statements.size());
    for (std::size_t start = 0; start < statements.size(); start += kMostStatementsInFlight) {
        const std::size_t end = std::min(statements.size(), start + kMostStatementsInFlight);
        if (PQenterPipelineMode(conn) != 1) {
            throw statementError(conn, nullptr);
        }
        for (std::size_t i = start; i < end; ++i) {
            std::vector<const char*> values;
            for (const auto& p : statements[i].params) {
                values.push_back(p ? p->c_str() : nullptr);
            }
            if (PQsendQueryParams(conn, statements[i].sql, static_cast<int>(values.size()), nullptr,
                                  values.data(), nullptr, nullptr, 0) != 1) {
                const CloudRecordError error = statementError(conn, nullptr);
                PQreset(conn);
                throw error;
            }
        }
        if (PQpipelineSync(conn) != 1) {
            const CloudRecordError error = statementError(conn, nullptr);
            PQreset(conn);
            throw error;
        }
        std::optional<CloudRecordError> failure;
        for (std::size_t i = start; i < end; ++i) {
            const Result result(PQgetResult(conn));
            if (!result) {
                abandon(conn, "the server's answer to a batch ended early");
            }
            switch (PQresultStatus(result.get())) {
            case PGRES_COMMAND_OK: {
                const char* n = PQcmdTuples(result.get());
                affected.push_back(n && *n ? std::stoll(n) : 0);
                break;
            }
            case PGRES_PIPELINE_ABORTED:
                affected.push_back(0);
                break;
            case PGRES_SINGLE_TUPLE:
            case PGRES_TUPLES_OK:
                abandon(conn, "the server answered a command with rows");
            default:
                if (!failure) {
                    failure = statementError(conn, result.get());
                }
                affected.push_back(0);
                break;
            }
            // Each statement's answer ends with a null result.
            const Result last(PQgetResult(conn));
            if (last) {
                abandon(conn, "the server answered a statement twice");
            }
        }
        const Result sync(PQgetResult(conn));
        if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC ||
            PQexitPipelineMode(conn) != 1) {
            abandon(conn, "the server's answer to a batch did not end where it should");
        }
        if (failure) {
            throw *failure;
        }
    }
    return affected;
}

// The names as a PostgreSQL text array literal, each element quoted.
std::string textArray(const std::vector<std::string>& names) {
    std::string out = "{";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += '"';
        for (const char c : names[i]) {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        out += '"';
    }
    out += '}';
    return out;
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
            try {
                run(conn_, "ROLLBACK");
            } catch (const std::exception&) {
                // The connection is gone or was dropped; the server rolls back by itself.
            }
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
    const char* sql =
        lock ? "SELECT epoch, present, next_seq FROM orlune_cloud_zones "
               "WHERE owner = current_user::text COLLATE \"default\" AND name = $1 FOR UPDATE"
             : "SELECT epoch, present, next_seq FROM orlune_cloud_zones "
               "WHERE owner = current_user::text COLLATE \"default\" AND name = $1";
    std::optional<Zone> found;
    bool present = false;
    run(conn, sql, {zone}, 1, [&](const Row& row) {
        found = Zone{row.int64(0), row.int64(2)};
        present = row.text(1) == "t";
        return true;
    });
    requireLiveZone(found.has_value(), present);
    return *found;
}

// The live records of these names, read with one statement; a name without one is missing.
std::map<std::string, CloudRecord> liveRecords(PGconn* conn, const std::string& zone,
                                               const std::vector<std::string>& names) {
    std::map<std::string, CloudRecord> found;
    if (names.empty()) {
        return found;
    }
    // One row per name at most: the key is (owner, zone, name).
    run(conn,
        "SELECT name, type, tag, payload FROM orlune_cloud_records WHERE owner = "
        "current_user::text COLLATE \"default\" AND zone = $1 AND name = ANY($2::text[]) "
        "AND payload IS NOT NULL",
        {zone, textArray(names)}, static_cast<int>(names.size()), [&](const Row& row) {
            const std::string name = row.text(0);
            found.insert_or_assign(
                name, row.bytes() > maximumRecordBytes
                          ? oversizedRecord(name, row.text(1), row.optionalText(2))
                          : recordFrom(name, row.text(1), row.optionalText(2), row.text(3)));
            return true;
        });
    return found;
}

// Deletes the live record at feed position `seq`, while its tag is the one asked for; it
// changes one row when it did.
Statement deleteRow(const std::string& zone, const CloudRecordService::Deletion& d,
                    std::int64_t seq) {
    if (d.ifChangeTag) {
        return {"UPDATE orlune_cloud_records SET tag = NULL, payload = NULL, seq = $4 "
                "WHERE owner = current_user::text COLLATE \"default\" AND zone = $1 AND "
                "name = $2 AND tag = $3 AND payload IS NOT NULL",
                {zone, d.recordName, d.ifChangeTag, std::to_string(seq)}};
    }
    return {"UPDATE orlune_cloud_records SET tag = NULL, payload = NULL, seq = $3 "
            "WHERE owner = current_user::text COLLATE \"default\" AND zone = $1 AND name = $2 "
            "AND payload IS NOT NULL",
            {zone, d.recordName, std::to_string(seq)}};
}

// Saves the record under `tag` at feed position `seq`, over the live one of its change tag (or,
// for a record without a tag, where none is live); it changes one row when it did.
Statement saveRow(const std::string& zone, const CloudRecord& record, const std::string& tag,
                  std::int64_t seq) {
    std::string payload = CloudRecord::encodeValues(record.encryptedValues);
    if (record.changeTag) {
        return {"UPDATE orlune_cloud_records SET type = $3, tag = $5, payload = $6, "
                "seq = $7 WHERE owner = current_user::text COLLATE \"default\" AND zone = $1 "
                "AND name = $2 AND tag = $4 AND payload IS NOT NULL",
                {zone, record.recordName, record.recordType, record.changeTag, tag,
                 std::move(payload), std::to_string(seq)}};
    }
    return {
        "INSERT INTO orlune_cloud_records (owner, zone, name, type, tag, "
        "payload, seq) VALUES (current_user, $1, $2, $3, $4, $5, $6) "
        "ON CONFLICT (owner, zone, name) DO UPDATE SET type = EXCLUDED.type, "
        "tag = EXCLUDED.tag, payload = EXCLUDED.payload, seq = EXCLUDED.seq "
        "WHERE orlune_cloud_records.payload IS NULL",
        {zone, record.recordName, record.recordType, tag, std::move(payload), std::to_string(seq)}};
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

namespace {

// A connection as the connection policy allows it; throws std::invalid_argument for a string it
// refuses, CloudRecordError when the server cannot be reached or refuses the login.
PGconn* connect(const PostgresCloudRecordService::Options& options) {
    const PostgresConnectionPolicy policy = PostgresConnectionPolicy::check(
        options.connection, options.password.has_value(), options.timeouts);
    std::vector<const char*> keys = {"dbname"};
    std::vector<const char*> values = {options.connection.c_str()};
    for (const auto& [key, value] : policy.additions) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    if (options.password) {
        keys.push_back("password");
        values.push_back(options.password->c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        const CloudRecordError error = connectionError(conn);
        PQfinish(conn);
        throw error;
    }
    return conn;
}

// Runs a script of several statements (no parameters, no rows).
void runScript(PGconn* conn, std::string_view script) {
    if (PQsendQuery(conn, std::string(script).c_str()) != 1 || PQsetSingleRowMode(conn) != 1) {
        throw statementError(conn, nullptr);
    }
    std::optional<CloudRecordError> failure;
    while (true) {
        const Result result(PQgetResult(conn));
        if (!result) {
            break;
        }
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_SINGLE_TUPLE) {
            abandon(conn, "the server answered a script with rows");
        }
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !failure) {
            failure = statementError(conn, result.get());
        }
    }
    if (failure) {
        throw *failure;
    }
}

const char* const kSetUpHint = "run \"orlune-note-sync --postgres CONNECTION setup\" once as the "
                               "database's owner, a role that syncs no notes, and add each "
                               "account to the group role orlune_note_sync";

} // namespace

void PostgresCloudRecordService::setUp(const Options& options) {
    Connection connection;
    connection.conn = connect(options);
    PGconn* conn = connection.conn;
    Transaction tx(conn);
    // Two owners setting up together must not race to make the tables.
    run(conn, "SELECT pg_advisory_xact_lock(7400126419)", {}, 1);
    run(conn, "SET LOCAL client_min_messages = warning");
    // Whoever owns the tables can switch their row-level security off: only the database's
    // owner may make them, and not as an account.
    bool mayOwn = false;
    bool account = false;
    run(conn, std::string(kPostgresSetUpRoleCheck).c_str(), {std::string(kPostgresNoteSyncGroup)},
        1, [&](const Row& row) {
            mayOwn = row.text(0) == "t";
            account = row.text(1) == "t";
            return true;
        });
    if (!mayOwn) {
        throw CloudRecordError(CloudRecordError::permissionFailure,
                               "only the database's owner sets up note sync; connect as that role");
    }
    if (account) {
        throw CloudRecordError(CloudRecordError::permissionFailure,
                               "this role syncs notes (it is a member of orlune_note_sync); set "
                               "up as the database's owner, a role that syncs none");
    }
    runScript(conn, kPostgresCloudRecordSchema);
    tx.commit();
}

PostgresCloudRecordService::PostgresCloudRecordService(Options options)
    : options_(std::move(options))
    , connection_(std::make_unique<Connection>()) {
    connection_->conn = connect(options_);
    PGconn* conn = connection_->conn;
    // A run never changes the schema; it only checks that the owner's set-up made it.
    int tables = 0;
    bool sharedOpenly = false;
    bool ownedHere = false;
    bool ownedElsewhere = false;
    run(conn, std::string(kPostgresCloudRecordSchemaCheck).c_str(),
        {std::string(kPostgresOwnRowsPolicy)}, 3, [&](const Row& row) {
            ++tables;
            // Without the set-up's row-level security every row would be in reach.
            sharedOpenly = sharedOpenly || row.text(1) != "t" || row.text(2) != "t";
            // The owner can switch row-level security off: an account must not be it.
            ownedHere = ownedHere || row.text(3) == "t";
            ownedElsewhere = ownedElsewhere || row.text(4) != "t";
            return true;
        });
    if (tables < 3) {
        throw CloudRecordError(CloudRecordError::permissionFailure,
                               std::string("the PostgreSQL database has no note sync tables: ") +
                                   kSetUpHint);
    }
    if (sharedOpenly) {
        throw CloudRecordError(
            CloudRecordError::permissionFailure,
            std::string("the note sync tables of this PostgreSQL database are shared without "
                        "the set-up's row-level security: ") +
                kSetUpHint);
    }
    if (ownedHere) {
        throw CloudRecordError(
            CloudRecordError::permissionFailure,
            std::string("the note sync tables of this PostgreSQL database belong to this role, "
                        "which could read every account's notes; sync with a role that does not "
                        "own them: ") +
                kSetUpHint);
    }
    if (ownedElsewhere) {
        throw CloudRecordError(
            CloudRecordError::permissionFailure,
            std::string("the note sync tables of this PostgreSQL database belong to a role other "
                        "than the database's owner, which could read every account's notes: ") +
                kSetUpHint);
    }
    run(conn,
        "INSERT INTO orlune_cloud_meta (owner, key, value) VALUES (current_user, 'user_id', $1) "
        "ON CONFLICT DO NOTHING",
        {"_" + Uuid::random().uuidString()});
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
        std::optional<std::string> name;
        run(conn,
            "SELECT current_user, value FROM orlune_cloud_meta "
            "WHERE owner = current_user::text COLLATE \"default\" AND key = 'user_id'",
            {}, 1, [&](const Row& row) {
                name = row.text(0) + ":" + row.text(1);
                return true;
            });
        if (!name) {
            throw CloudRecordError(CloudRecordError::notAuthenticated, "no user id");
        }
        return *name;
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
        run(conn,
            "DELETE FROM orlune_cloud_records WHERE owner = current_user::text COLLATE \"default\" "
            "AND zone = $1",
            {zone});
        run(conn,
            "UPDATE orlune_cloud_zones SET present = false WHERE owner = current_user::text "
            "COLLATE \"default\" AND name = "
            "$1",
            {zone});
        tx.commit();
    });
}

Task<std::vector<CloudRecordService::FetchedRecord>>
PostgresCloudRecordService::fetchRecords(std::string zone, std::vector<std::string> names) {
    co_return guarded([&zone, &names](PGconn* conn) {
        requireZone(conn, zone, false);
        const std::map<std::string, CloudRecord> live = liveRecords(conn, zone, names);
        return fetchEach(names, [&live](const std::string& name) -> std::optional<CloudRecord> {
            const auto it = live.find(name);
            if (it == live.end()) {
                return std::nullopt;
            }
            return it->second;
        });
    });
}

Task<CloudRecordService::ModifyResult>
PostgresCloudRecordService::modifyRecords(std::string zone, std::vector<CloudRecord> saving,
                                          std::vector<Deletion> deleting) {
    co_return guarded([&zone, &saving, &deleting](PGconn* conn) {
        Transaction tx(conn);
        // Holding the zone's row serialises the writers of the zone, so sequence numbers
        // commit in order and the feed never goes back.
        const Zone z = requireZone(conn, zone, true);
        // Every write takes its own feed position up front, so the batch goes out at once; a
        // write that matched no row leaves its position unused, which the feed skips.
        std::int64_t seq = z.nextSeq;
        std::vector<Statement> statements;
        std::vector<std::string> tags;
        for (const Deletion& d : deleting) {
            statements.push_back(deleteRow(zone, d, seq++));
        }
        for (const CloudRecord& record : saving) {
            tags.push_back(Uuid::random().uuidString());
            statements.push_back(saveRow(zone, record, tags.back(), seq++));
        }
        const std::vector<std::int64_t> changed = runPipelined(conn, statements);
        // What the server holds where a write did not go ahead, read at once.
        std::vector<std::string> refused;
        for (std::size_t i = 0; i < changed.size(); ++i) {
            if (changed[i] != 1) {
                refused.push_back(i < deleting.size() ? deleting[i].recordName
                                                      : saving[i - deleting.size()].recordName);
            }
        }
        const std::map<std::string, CloudRecord> current = liveRecords(conn, zone, refused);
        const auto refusalOf = [&current](const std::string& name) {
            const auto it = current.find(name);
            return refusal(it == current.end() ? std::nullopt
                                               : std::optional<CloudRecord>(it->second));
        };
        ModifyResult result;
        for (std::size_t i = 0; i < deleting.size(); ++i) {
            DeleteResult r;
            r.recordName = deleting[i].recordName;
            if (changed[i] != 1) {
                r.error = refusalOf(r.recordName);
            }
            result.deletions.push_back(std::move(r));
        }
        for (std::size_t i = 0; i < saving.size(); ++i) {
            SaveResult r;
            r.recordName = saving[i].recordName;
            if (changed[deleting.size() + i] != 1) {
                r.error = refusalOf(r.recordName);
            } else {
                CloudRecord saved = saving[i];
                saved.changeTag = tags[i];
                saved.readability = CloudRecord::Readability::readable;
                r.saved = std::move(saved);
            }
            result.saves.push_back(std::move(r));
        }
        run(conn,
            "UPDATE orlune_cloud_zones SET next_seq = $2 WHERE owner = current_user::text "
            "COLLATE \"default\" AND name = $1",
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
        ZoneChangePage page(z.epoch, after, pageSize);
        // One row at a time, never more than the page asked for: a server that floods the
        // answer is cut off, and a full page drops the rest a row at a time.
        run(conn,
            "SELECT name, type, tag, payload, seq FROM orlune_cloud_records "
            "WHERE owner = current_user::text COLLATE \"default\" AND zone = $1 AND seq > $2 "
            "ORDER BY seq LIMIT $3",
            {zone, std::to_string(after), std::to_string(pageSize + 1)}, pageSize + 1,
            [&page](const Row& row) {
                const bool oversized = row.bytes() > maximumRecordBytes;
                return page.add(row.text(0), row.text(1), row.optionalText(2),
                                oversized ? std::nullopt : row.optionalText(3), row.int64(4),
                                oversized);
            });
        return std::move(page).finish();
    });
}

} // namespace orlune
