#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "OrluneData/CloudRecords/PostgresCloudRecordService.hpp"
#include "OrluneData/CloudRecords/SqliteCloudRecordService.hpp"
#include "tests/Support/Credentials/TestKeyring.hpp"

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlune::cloudsynctest {

enum class Backend { sqlite, postgres };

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
    const char* url = std::getenv("ORLUNE_TEST_POSTGRES_URL");
    const char* password = std::getenv("ORLUNE_TEST_POSTGRES_PASSWORD");
    const bool required = testsupport::keyringRequired();
    if (!url || !password || !testsupport::useTestKeyring()) {
        if (required) {
            ADD_FAILURE() << "the PostgreSQL and keyring services are not running";
        }
        return nullptr;
    }
    // A schema of this server's own, made over a first connection.
    const std::string schema =
        "t_" + std::to_string(std::rand()) + "_" + Uuid::random().uuidString().substr(0, 8);
    std::string lowered;
    for (char c : schema) {
        lowered += c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    {
        const char* keys[] = {"dbname", "password", nullptr};
        const char* values[] = {url, password, nullptr};
        PGconn* conn = PQconnectdbParams(keys, values, 1);
        EXPECT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
        // Usable by every role of the database, as its public schema is.
        PGresult* r = PQexec(
            conn, ("CREATE SCHEMA " + lowered + "; GRANT USAGE ON SCHEMA " + lowered + " TO PUBLIC")
                      .c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(conn);
        PQclear(r);
        PQfinish(conn);
    }
    server->schema_ = lowered;
    server->connection_ = std::string(url) + "&options=-csearch_path%3D" + lowered;
    server->keyring_ =
        std::make_shared<SecretServiceCredentialStore>("dev.eriverizav.ori.test-notesync");
    EXPECT_TRUE(server->keyring_->writeVerified(
        std::string(password), PostgresCloudRecordService::passwordAccount(server->connection_)));
    // The owner's one-time set-up; every connection after it only reads and writes rows.
    PostgresCloudRecordService::setUp(
        PostgresCloudRecordService::optionsFrom(server->connection_, *server->keyring_));
    return server;
}

} // namespace orlune::cloudsynctest
