// The PostgreSQL record service against what it must not trust: connection strings that would
// send the password where nobody checked the server, a server that asks for the password in
// clear text, a server that floods its answers, and another account in the same database.

#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "OrluneData/CloudRecords/PostgresCloudRecordService.hpp"
#include "OrluneData/CloudRecords/StoredRecordRequests.hpp"
#include "tests/OrluneData/NoteSync/RecordServiceBackends.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Net/FakePostgresServer.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <fstream>
#include <string>
#include <vector>

namespace orlune {
namespace {

using cloudsynctest::Backend;
using cloudsynctest::RecordServer;
using testsupport::FakePostgresServer;

template <class T>
T await(Task<T> task) {
    return runBlocking(std::move(task));
}

PostgresCloudRecordService::Options
optionsFor(std::string connection, std::optional<std::string> password = {}, int pageSize = 7) {
    PostgresCloudRecordService::Options options;
    options.connection = std::move(connection);
    options.password = std::move(password);
    options.pageSize = pageSize;
    return options;
}

// What opening the service with `connection` threw: "refused" for the policy's refusal (with its
// text), "connection" for a failure of the server or the network, "" when it opened.
std::string openingOutcome(const std::string& connection, std::string* text = nullptr) {
    try {
        PostgresCloudRecordService service(optionsFor(connection, "secret"));
    } catch (const std::invalid_argument& e) {
        if (text != nullptr) {
            *text = e.what();
        }
        return "refused";
    } catch (const CloudRecordError&) {
        return "connection";
    }
    return "";
}

// A host the password would cross the network to needs its certificate checked; this machine's
// sockets and loopback addresses do not. Nothing is sent for a refused string.
TEST(PostgresConnectionPolicy, HostsOffThisMachineNeedAVerifiedCertificate) {
    struct Case {
        const char* connection;
        const char* outcome;
    };
    const std::vector<Case> cases = {
        {"postgresql://u@db.example.invalid:5432/d?sslmode=require", "refused"},
        {"host=db.example.invalid dbname=d user=u", "refused"},
        {"host=192.0.2.7 dbname=d user=u sslmode=disable", "refused"},
        {"host=127.0.0.1,db.example.invalid dbname=d user=u sslmode=prefer", "refused"},
        {"host=localhost hostaddr=192.0.2.7 dbname=d user=u", "refused"},
        {"service=orlune dbname=d", "refused"},
        {"host=db.example.invalid dbname=d user=u sslmode=verify-full connect_timeout=2",
         "connection"},
        {"host=db.example.invalid dbname=d user=u sslmode=verify-ca connect_timeout=2",
         "connection"},
        {"host=127.0.0.1 port=1 dbname=d user=u sslmode=disable connect_timeout=2", "connection"},
        {"host=localhost port=1 dbname=d user=u connect_timeout=2", "connection"},
        {"host=::1 port=1 dbname=d user=u connect_timeout=2", "connection"},
        {"host=db.example.invalid hostaddr=127.0.0.1 port=1 dbname=d user=u connect_timeout=2",
         "connection"},
        {"host=/nonexistent/orlune dbname=d user=u", "connection"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(openingOutcome(c.connection, &text), c.outcome) << c.connection;
        if (std::string(c.outcome) == "refused" &&
            std::string(c.connection).find("service") == std::string::npos) {
            EXPECT_NE(text.find("sslmode=verify-full"), std::string::npos) << text;
        }
    }
    // What the string leaves out comes from the environment, as libpq takes it.
    const testsupport::ScopedEnvironment environment(
        {testsupport::ScopedEnvironment::Change{"PGHOST", "db.example.invalid"}});
    EXPECT_EQ(openingOutcome("dbname=d user=u"), "refused");
}

struct ClearTextServer : ::testing::Test {
    testsupport::TempDirectory dir{"orlune-pg-cleartext"};

    std::string tlsConnection(const FakePostgresServer& server, const std::string& extra = "") {
        const auto root = dir.path() / "root.pem";
        std::ofstream(root) << server.certificatePem();
        return "host=127.0.0.1 port=" + std::to_string(server.port()) +
               " dbname=d user=u connect_timeout=10 sslmode=verify-full sslrootcert=" +
               root.string() + extra;
    }
};

// Over TLS the password is used only in SCRAM bound to the channel: a server (one with a
// certificate the client trusts, even) that asks for it in clear text or as MD5 gets nothing.
TEST_F(ClearTextServer, AServerAskingForThePasswordGetsNothing) {
    for (const auto asked : {FakePostgresServer::Authentication::cleartextPassword,
                             FakePostgresServer::Authentication::md5Password}) {
        FakePostgresServer server({.tls = true, .authentication = asked});
        EXPECT_THROW(PostgresCloudRecordService(optionsFor(tlsConnection(server), "secret")),
                     CloudRecordError);
        EXPECT_EQ(server.connections(), 1);
        EXPECT_TRUE(server.passwords().empty()) << server.passwords().front();
    }
    // The connection string's own choice stands.
    FakePostgresServer server(
        {.tls = true, .authentication = FakePostgresServer::Authentication::cleartextPassword});
    try {
        PostgresCloudRecordService(
            optionsFor(tlsConnection(server, " channel_binding=disable"), "secret"));
    } catch (const CloudRecordError&) {
        // The fake has no tables; only the login matters here.
    }
    EXPECT_EQ(server.passwords(), std::vector<std::string>{"secret"});
}

// Answers the set-up check and the zone as a set-up server would; the rest as `feed` says.
FakePostgresServer::Responder recordServer(FakePostgresServer::Responder feed) {
    using Answer = FakePostgresServer::Answer;
    const auto tables = [](const FakePostgresServer::Parameters&) {
        return FakePostgresServer::rows(3, {{"orlune_cloud_meta", "t", "t"},
                                            {"orlune_cloud_zones", "t", "t"},
                                            {"orlune_cloud_records", "t", "t"}});
    };
    const auto zone = [](const FakePostgresServer::Parameters&) {
        return FakePostgresServer::rows(3, {{"5", "t", "1"}});
    };
    return FakePostgresServer::answering(
        "pg_class", tables,
        FakePostgresServer::answering(
            "FROM orlune_cloud_zones", zone,
            [feed](const std::string& sql, const FakePostgresServer::Parameters& p) -> Answer {
                if (sql.find("FROM orlune_cloud_records") != std::string::npos) {
                    return feed(sql, p);
                }
                return Answer{0, {}, "UPDATE 1"};
            }));
}

std::string plainConnection(const FakePostgresServer& server) {
    return "host=127.0.0.1 port=" + std::to_string(server.port()) +
           " dbname=d user=u sslmode=disable connect_timeout=10";
}

// A page is read a row at a time and never past its LIMIT: a server that answers with a flood
// is cut off after a page's worth, not buffered whole.
TEST(PostgresServerAnswers, AFloodOfRowsIsCutOffNotBuffered) {
    constexpr std::size_t kFlood = 50'000;
    const std::string payload = "{\"sealed\":{\"s\":\"" + std::string(4000, 'x') + "\"}}";
    FakePostgresServer server(
        {.responder = recordServer([&payload](const std::string&, const auto&) {
             return FakePostgresServer::Answer{
                 5, [&payload](std::size_t i, FakePostgresServer::Row& row) {
                     if (i >= kFlood) {
                         return false;
                     }
                     row = {"R" + std::to_string(i), "OrluneNote", "tag", payload,
                            std::to_string(i + 1)};
                     return true;
                 }};
         })});
    PostgresCloudRecordService service(optionsFor(plainConnection(server)));
    EXPECT_THROW(await(service.zoneChanges("OrluneNotes", std::nullopt)), CloudRecordError);
    // Socket buffers hold some thousands of rows at most; the whole flood never went out.
    EXPECT_LT(server.rowsWritten(), kFlood / 2);
}

// A row larger than any record is not decoded: the record shows as unreadable, and the rows
// after it still come through.
TEST(PostgresServerAnswers, ARowLargerThanAnyRecordIsUnreadableAndTheRestComeThrough) {
    const std::string small = R"({"title":{"s":"t"}})";
    const std::string huge(storedrecords::maximumRecordBytes + 1, 'x');
    FakePostgresServer server({.responder = recordServer([&](const std::string&, const auto&) {
                                   return FakePostgresServer::rows(
                                       5, {{"A", "OrluneNote", "t1", small, "1"},
                                           {"B", "OrluneNote", "t2", huge, "2"},
                                           {"C", "OrluneNote", "t3", small, "3"}});
                               })});
    PostgresCloudRecordService service(optionsFor(plainConnection(server)));
    const auto page = await(service.zoneChanges("OrluneNotes", std::nullopt));
    ASSERT_EQ(page.changes.size(), 3u);
    EXPECT_EQ(page.changes[0].record->readability, CloudRecord::Readability::readable);
    EXPECT_EQ(page.changes[1].record->readability, CloudRecord::Readability::damaged);
    EXPECT_TRUE(page.changes[1].record->encryptedValues.empty());
    EXPECT_EQ(page.changes[2].record->readability, CloudRecord::Readability::readable);
}

// Direct SQL as `url`'s role, with the test schema on the search path.
struct RoleConnection {
    PGconn* conn = nullptr;
    RoleConnection(const std::string& url, const std::string& password, const std::string& schema) {
        const std::string full = url + "&options=-csearch_path%3D" + schema;
        const char* keys[] = {"dbname", "password", nullptr};
        const char* values[] = {full.c_str(), password.c_str(), nullptr};
        conn = PQconnectdbParams(keys, values, 1);
        EXPECT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    }
    ~RoleConnection() { PQfinish(conn); }
    // The first value of the answer, or the error's SQLSTATE prefixed with "error ".
    std::string query(const std::string& sql) const {
        PGresult* r = PQexec(conn, sql.c_str());
        std::string out;
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_TUPLES_OK && PQntuples(r) > 0) {
            out = PQgetvalue(r, 0, 0);
        } else if (status == PGRES_COMMAND_OK) {
            out = PQcmdTuples(r);
        } else if (status != PGRES_TUPLES_OK) {
            out = std::string("error ") + PQresultErrorField(r, PG_DIAG_SQLSTATE);
        }
        PQclear(r);
        return out;
    }
};

struct SharedDatabase : ::testing::Test {
    testsupport::TempDirectory dir{"orlune-pg-shared"};
    std::unique_ptr<RecordServer> server;
    const char* otherURL = std::getenv("ORLUNE_TEST_POSTGRES_OTHER_URL");
    const char* otherPassword = std::getenv("ORLUNE_TEST_POSTGRES_OTHER_PASSWORD");

    void SetUp() override {
        server = RecordServer::make(Backend::postgres, dir.path());
        if (!server || !otherURL || !otherPassword) {
            if (testsupport::keyringRequired()) {
                FAIL() << "the PostgreSQL service with its second role is not running";
            }
            GTEST_SKIP() << "no PostgreSQL service";
        }
    }
    PostgresCloudRecordService::Options other() const {
        return optionsFor(std::string(otherURL) + "&options=-csearch_path%3D" + server->schema(),
                          std::string(otherPassword));
    }
};

// Two accounts in one database: each has its own account, zone and feed, and the other's rows
// stay out of reach even through SQL of its own. No run needs to change the schema.
TEST_F(SharedDatabase, AnotherRoleNeitherReadsNorChangesOurRows) {
    const auto ours = server->open();
    await(ours->saveZone("OrluneNotes"));
    CloudRecord record;
    record.recordType = "OrluneNote";
    record.recordName = "A";
    record.encryptedValues["sealed"] = std::string("ours");
    await(ours->modifyRecords("OrluneNotes", {record}, {}));

    const auto theirs = std::make_shared<PostgresCloudRecordService>(other());
    EXPECT_NE(await(theirs->userRecordName()), await(ours->userRecordName()));
    EXPECT_THROW(await(theirs->zoneChanges("OrluneNotes", std::nullopt)), CloudRecordError);
    await(theirs->saveZone("OrluneNotes"));
    EXPECT_TRUE(await(theirs->zoneChanges("OrluneNotes", std::nullopt)).changes.empty());
    EXPECT_EQ(await(theirs->fetchRecords("OrluneNotes", {"A"})).at(0).error->code(),
              CloudRecordError::unknownItem);

    const RoleConnection sql(otherURL, otherPassword, server->schema());
    EXPECT_EQ(sql.query("SELECT count(*) FROM orlune_cloud_meta"), "1");
    EXPECT_EQ(sql.query("SELECT count(*) FROM orlune_cloud_records"), "0");
    EXPECT_EQ(sql.query("SELECT count(*) FROM orlune_cloud_zones"), "1");
    EXPECT_EQ(sql.query("UPDATE orlune_cloud_records SET payload = 'x'"), "0");
    EXPECT_EQ(sql.query("DELETE FROM orlune_cloud_zones WHERE owner = 'orlune_test'"), "0");
    EXPECT_EQ(sql.query("INSERT INTO orlune_cloud_records (owner, zone, name, type, tag, payload, "
                        "seq) VALUES ('orlune_test', 'OrluneNotes', 'B', 'OrluneNote', 't', "
                        "'{}', 99)"),
              "error 42501");
    EXPECT_EQ(sql.query("UPDATE orlune_cloud_zones SET owner = 'orlune_test'"), "error 42501");
    EXPECT_EQ(sql.query("ALTER TABLE orlune_cloud_records DISABLE ROW LEVEL SECURITY"),
              "error 42501");

    const auto page = await(ours->zoneChanges("OrluneNotes", std::nullopt));
    ASSERT_EQ(page.changes.size(), 1u);
    EXPECT_EQ(page.changes[0].record->encryptedValues.at("sealed"),
              CloudRecordValue(std::string("ours")));
}

// A run needs the owner's set-up and never makes tables itself; tables another role shares
// without row-level security are refused, since they would show every row.
TEST_F(SharedDatabase, RunsNeedTheSetUpAndRowLevelSecurity) {
    const std::string fresh = "f_" + Uuid::random().uuidString().substr(0, 8);
    std::string lowered;
    for (char c : fresh) {
        lowered += c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const RoleConnection owner(std::getenv("ORLUNE_TEST_POSTGRES_URL"),
                               std::getenv("ORLUNE_TEST_POSTGRES_PASSWORD"), lowered);
    ASSERT_EQ(owner.query("CREATE SCHEMA " + lowered + "; GRANT USAGE ON SCHEMA " + lowered +
                          " TO PUBLIC"),
              "");
    const std::string connection = std::string(std::getenv("ORLUNE_TEST_POSTGRES_URL")) +
                                   "&options=-csearch_path%3D" + lowered;
    const std::string password = std::getenv("ORLUNE_TEST_POSTGRES_PASSWORD");
    try {
        PostgresCloudRecordService service(optionsFor(connection, password));
        ADD_FAILURE() << "opened without the set-up";
    } catch (const CloudRecordError& e) {
        EXPECT_EQ(e.code(), CloudRecordError::permissionFailure);
        EXPECT_NE(std::string(e.what()).find("orlune-note-sync"), std::string::npos) << e.what();
    }
    EXPECT_EQ(owner.query("SELECT count(*) FROM pg_tables WHERE schemaname = '" + lowered + "'"),
              "0");

    // Tables made by hand and granted to everyone, without row-level security.
    ASSERT_EQ(owner.query("CREATE TABLE orlune_cloud_meta (owner TEXT, key TEXT, value TEXT, "
                          "PRIMARY KEY (owner, key)); CREATE TABLE orlune_cloud_zones (owner "
                          "TEXT); CREATE TABLE orlune_cloud_records (owner TEXT); GRANT ALL ON "
                          "ALL TABLES IN SCHEMA " +
                          lowered + " TO PUBLIC"),
              "");
    auto options = other();
    options.connection = std::string(otherURL) + "&options=-csearch_path%3D" + lowered;
    try {
        PostgresCloudRecordService service(options);
        ADD_FAILURE() << "opened tables shared without row-level security";
    } catch (const CloudRecordError& e) {
        EXPECT_NE(std::string(e.what()).find("row-level security"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace orlune
