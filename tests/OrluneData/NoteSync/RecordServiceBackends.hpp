#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "OrluneData/CloudRecords/PostgresCloudRecordService.hpp"
#include "OrluneData/CloudRecords/SqliteCloudRecordService.hpp"
#include "tests/Support/Credentials/TestKeyring.hpp"

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlune::cloudsynctest {

enum class Backend { sqlite, postgres };

// A role of the test PostgreSQL server (scripts/services/postgres.sh): "" for the test role (a
// note sync account), or "OWNER", "OTHER" (a second account), "STRANGER" (no account).
struct TestRole {
    std::string url;
    std::string password;

    static std::optional<TestRole> fromEnvironment(const std::string& which = "") {
        const std::string prefix =
            "ORLUNE_TEST_POSTGRES_" + (which.empty() ? std::string() : which + "_");
        const char* url = std::getenv((prefix + "URL").c_str());
        const char* password = std::getenv((prefix + "PASSWORD").c_str());
        if (url == nullptr || password == nullptr) {
            return std::nullopt;
        }
        return TestRole{url, password};
    }
    // The URL with `schema` first on the search path.
    std::string in(const std::string& schema) const {
        return url + "&options=-csearch_path%3D" + schema;
    }
};

// Direct SQL as a role, with `schema` on the search path.
struct RoleConnection {
    PGconn* conn = nullptr;
    RoleConnection(const TestRole& role, const std::string& schema) {
        const std::string full = role.in(schema);
        const char* keys[] = {"dbname", "password", nullptr};
        const char* values[] = {full.c_str(), role.password.c_str(), nullptr};
        conn = PQconnectdbParams(keys, values, 1);
        EXPECT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    }
    ~RoleConnection() { PQfinish(conn); }
    RoleConnection(const RoleConnection&) = delete;
    RoleConnection& operator=(const RoleConnection&) = delete;
    // The first value of the answer, the rows a command changed, or the error's SQLSTATE
    // prefixed with "error ".
    std::string query(const std::string& sql) const {
        PGresult* r = PQexec(conn, sql.c_str());
        std::string out;
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_TUPLES_OK && PQntuples(r) > 0) {
            out = PQgetvalue(r, 0, 0);
        } else if (status == PGRES_COMMAND_OK) {
            out = PQcmdTuples(r);
        } else if (status != PGRES_TUPLES_OK) {
            const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            out = std::string("error ") + (state != nullptr ? state : "?");
        }
        PQclear(r);
        return out;
    }
};

// A fresh schema name of the test server: "<prefix>_<random>", lower case.
inline std::string freshSchema(const std::string& prefix) {
    std::string out = prefix + "_";
    for (char c : Uuid::random().uuidString().substr(0, 8)) {
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// What a database's administrator does once: the owner makes `schema` (usable by every role, as
// the public schema is), runs the set-up there and adds both test accounts to the group.
inline void setUpSchemaAsOwner(const std::string& schema) {
    const std::optional<TestRole> owner = TestRole::fromEnvironment("OWNER");
    ASSERT_TRUE(owner) << "no owner role in the PostgreSQL service";
    {
        const RoleConnection sql(*owner, "public");
        ASSERT_EQ(sql.query("CREATE SCHEMA " + schema + "; GRANT USAGE ON SCHEMA " + schema +
                            " TO PUBLIC"),
                  "");
    }
    PostgresCloudRecordService::Options options;
    options.connection = owner->in(schema);
    options.password = owner->password;
    PostgresCloudRecordService::setUp(options);
    // One grant at a time: two at once could both add the same membership.
    const RoleConnection sql(*owner, schema);
    ASSERT_EQ(sql.query("BEGIN; SELECT pg_advisory_xact_lock(7400126420); GRANT orlune_note_sync "
                        "TO orlune_test, orlune_test_other; COMMIT"),
              "");
}

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::sqlite ? "Sqlite" : "Postgres";
}

// One server of either kind, opened as often as a test needs connections to it. The PostgreSQL
// server is the one scripts/services/postgres.sh starts; every server here gets a schema of its
// own, so tests run in parallel, and the password reaches the service only through the private
// keyring.
class RecordServer {
public:
    // Skips (or fails, when the services are required) without the PostgreSQL service.
    static std::unique_ptr<RecordServer> make(Backend backend, const std::filesystem::path& folder);

    std::shared_ptr<CloudRecordService> open(int pageSize = 7) const {
        if (backend_ == Backend::sqlite) {
            return std::make_shared<SqliteCloudRecordService>(
                file_, SqliteCloudRecordService::Options{pageSize});
        }
        auto options = PostgresCloudRecordService::optionsFrom(connection_, *keyring_, pageSize);
        return std::make_shared<PostgresCloudRecordService>(options);
    }
    // Deletes the note zone on the server, as a user clearing their data would.
    void deleteZone(const std::string& zone) const {
        if (backend_ == Backend::sqlite) {
            SqliteCloudRecordService(file_).deleteZone(zone);
        } else {
            PostgresCloudRecordService(
                PostgresCloudRecordService::optionsFrom(connection_, *keyring_))
                .deleteZone(zone);
        }
    }

    // The PostgreSQL server's connection string (its schema on the search path), and that
    // schema's name.
    const std::string& connection() const { return connection_; }
    const std::string& schema() const { return schema_; }

private:
    Backend backend_ = Backend::sqlite;
    std::filesystem::path file_;
    std::string connection_;
    std::string schema_;
    std::shared_ptr<SecretServiceCredentialStore> keyring_;
};

inline std::unique_ptr<RecordServer> RecordServer::make(Backend backend,
                                                        const std::filesystem::path& folder) {
    auto server = std::make_unique<RecordServer>();
    server->backend_ = backend;
    if (backend == Backend::sqlite) {
        server->file_ = folder / "server" / "notes.sqlite";
        return server;
    }
    const std::optional<TestRole> account = TestRole::fromEnvironment();
    const bool required = testsupport::keyringRequired();
    if (!account || !TestRole::fromEnvironment("OWNER") || !testsupport::useTestKeyring()) {
        if (required) {
            ADD_FAILURE() << "the PostgreSQL and keyring services are not running";
        }
        return nullptr;
    }
    // A schema of this server's own, set up by the database's owner.
    server->schema_ = freshSchema("t");
    setUpSchemaAsOwner(server->schema_);
    server->connection_ = account->in(server->schema_);
    server->keyring_ =
        std::make_shared<SecretServiceCredentialStore>("dev.eriverizav.ori.test-notesync");
    EXPECT_TRUE(server->keyring_->writeVerified(
        account->password, PostgresCloudRecordService::passwordAccount(server->connection_)));
    return server;
}

} // namespace orlune::cloudsynctest
