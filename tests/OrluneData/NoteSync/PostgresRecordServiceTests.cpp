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
#include "tests/Support/Net/RawLoopbackServer.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <fstream>
#include <map>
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
        // Forced row-level security, the set-up's policy, another owner: the database's.
        return FakePostgresServer::rows(5, {{"orlune_cloud_meta", "t", "t", "f", "t"},
                                            {"orlune_cloud_zones", "t", "t", "f", "t"},
                                            {"orlune_cloud_records", "t", "t", "f", "t"}});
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

using cloudsynctest::freshSchema;
using cloudsynctest::RoleConnection;
using cloudsynctest::TestRole;

// A silent server (it takes the connection and never answers) ends in the connect timeout; the
// lock and statement timeouts go into the connection's options after the string's own, which
// stay.
TEST(PostgresTimeouts, EveryConnectionCarriesItsLimits) {
    testsupport::RawLoopbackServer silent(
        [](std::string_view, testsupport::RawLoopbackServer::Connection&) {});
    PostgresCloudRecordService::Options options =
        optionsFor("host=127.0.0.1 port=" + std::to_string(silent.port()) +
                   " dbname=d user=u sslmode=disable");
    options.timeouts.connectSeconds = 2;
    try {
        PostgresCloudRecordService service(options);
        ADD_FAILURE() << "connected to a server that never answers";
    } catch (const CloudRecordError& e) {
        EXPECT_EQ(e.code(), CloudRecordError::networkUnavailable);
    }

    struct Case {
        std::string connection;
        std::string connectTimeout;
        std::string options;
    };
    const std::vector<Case> cases{
        {"host=/tmp dbname=d", "10", "-c lock_timeout=5000 -c statement_timeout=30000"},
        {"host=/tmp dbname=d connect_timeout=3 options='-c search_path=s'", "",
         "-c search_path=s -c lock_timeout=5000 -c statement_timeout=30000"},
        // A longer or a disabled connect timeout of the string's is not taken, nor its own
        // lock timeout.
        {"host=/tmp dbname=d connect_timeout=0 options='-c lock_timeout=0'", "10",
         "-c lock_timeout=0 -c lock_timeout=5000 -c statement_timeout=30000"},
        {"postgresql:///d?host=/tmp&connect_timeout=600", "10",
         "-c lock_timeout=5000 -c statement_timeout=30000"},
    };
    for (const Case& c : cases) {
        const PostgresConnectionPolicy policy =
            PostgresConnectionPolicy::check(c.connection, false);
        std::map<std::string, std::string> added(policy.additions.begin(), policy.additions.end());
        EXPECT_EQ(added["connect_timeout"], c.connectTimeout) << c.connection;
        EXPECT_EQ(added["options"], c.options) << c.connection;
    }
}

// Two accounts and a stranger in one database set up by its owner. The tries that could reach
// the first account's rows, made with SQL of their own: the second account sees and changes
// only its own rows, the stranger (no member of the accounts' group) cannot even read, and
// neither can change the schema or its row-level security.
struct SharedDatabase : ::testing::Test {
    testsupport::TempDirectory dir{"orlune-pg-shared"};
    std::unique_ptr<RecordServer> server;
    std::optional<TestRole> owner = TestRole::fromEnvironment("OWNER");
    std::optional<TestRole> account = TestRole::fromEnvironment();
    std::optional<TestRole> other = TestRole::fromEnvironment("OTHER");
    std::optional<TestRole> stranger = TestRole::fromEnvironment("STRANGER");

    void SetUp() override {
        server = RecordServer::make(Backend::postgres, dir.path());
        if (!server || !owner || !other || !stranger) {
            if (testsupport::keyringRequired()) {
                FAIL() << "the PostgreSQL service with its roles is not running";
            }
            GTEST_SKIP() << "no PostgreSQL service";
        }
    }
    PostgresCloudRecordService::Options optionsOf(const TestRole& role,
                                                  const std::string& schema) const {
        return optionsFor(role.in(schema), role.password);
    }
    // What opening the service as `role` in `schema` refused, "" when it opened.
    std::string refusal(const TestRole& role, const std::string& schema) const {
        try {
            PostgresCloudRecordService service(optionsOf(role, schema));
        } catch (const CloudRecordError& e) {
            EXPECT_EQ(e.code(), CloudRecordError::permissionFailure) << e.what();
            return e.what();
        }
        return "";
    }
    // A fresh schema of the owner's, set up or not.
    std::string ownersSchema(bool setUp) const {
        const std::string schema = freshSchema("s");
        if (setUp) {
            cloudsynctest::setUpSchemaAsOwner(schema);
        } else {
            const RoleConnection sql(*owner, "public");
            EXPECT_EQ(sql.query("CREATE SCHEMA " + schema + "; GRANT USAGE ON SCHEMA " + schema +
                                " TO PUBLIC"),
                      "");
        }
        return schema;
    }
};

TEST_F(SharedDatabase, NeitherAnotherAccountNorAStrangerReachesOurRows) {
    const auto ours = server->open();
    await(ours->saveZone("OrluneNotes"));
    CloudRecord record;
    record.recordType = "OrluneNote";
    record.recordName = "A";
    record.encryptedValues["sealed"] = std::string("ours");
    await(ours->modifyRecords("OrluneNotes", {record}, {}));

    const auto theirs =
        std::make_shared<PostgresCloudRecordService>(optionsOf(*other, server->schema()));
    EXPECT_NE(await(theirs->userRecordName()), await(ours->userRecordName()));
    EXPECT_THROW(await(theirs->zoneChanges("OrluneNotes", std::nullopt)), CloudRecordError);
    await(theirs->saveZone("OrluneNotes"));
    EXPECT_TRUE(await(theirs->zoneChanges("OrluneNotes", std::nullopt)).changes.empty());
    EXPECT_EQ(await(theirs->fetchRecords("OrluneNotes", {"A"})).at(0).error->code(),
              CloudRecordError::unknownItem);
    // The stranger is no account: the service refuses it as the server does.
    EXPECT_THROW(PostgresCloudRecordService(optionsOf(*stranger, server->schema())),
                 CloudRecordError);

    struct Try {
        const char* what;
        std::string sql;
        // As the other account, and as the stranger.
        std::string otherAnswer;
        std::string strangerAnswer = "error 42501";
    };
    const std::string forged = "INSERT INTO orlune_cloud_records (owner, zone, name, type, tag, "
                               "payload, seq) VALUES ('orlune_test', 'OrluneNotes', 'B', "
                               "'OrluneNote', 't', '{}', 99)";
    const std::vector<Try> tries{
        {"read the records", "SELECT count(*) FROM orlune_cloud_records", "0"},
        {"read the accounts", "SELECT count(*) FROM orlune_cloud_meta", "1"},
        {"read the zones", "SELECT count(*) FROM orlune_cloud_zones", "1"},
        {"forge the owner", forged, "error 42501"},
        {"take our zone", "UPDATE orlune_cloud_zones SET owner = 'orlune_test'", "error 42501"},
        {"change our rows", "UPDATE orlune_cloud_records SET payload = 'x'", "0"},
        {"delete our rows", "DELETE FROM orlune_cloud_zones WHERE owner = 'orlune_test'", "0"},
        {"empty the table", "TRUNCATE orlune_cloud_records", "error 42501"},
        {"switch row-level security off",
         "ALTER TABLE orlune_cloud_records DISABLE ROW LEVEL SECURITY", "error 42501"},
        {"stop forcing it", "ALTER TABLE orlune_cloud_meta NO FORCE ROW LEVEL SECURITY",
         "error 42501"},
        {"drop the policy", "DROP POLICY orlune_own_rows ON orlune_cloud_records", "error 42501"},
        {"add an open policy",
         "CREATE POLICY everything ON orlune_cloud_records USING (true) WITH CHECK (true)",
         "error 42501"},
        {"drop the table", "DROP TABLE orlune_cloud_zones", "error 42501"},
        {"make tables of its own", "CREATE TABLE orlune_cloud_meta (owner TEXT)", "error 42501"},
        // Last: the stranger's refusal leaves its transaction aborted.
        {"lock the table", "BEGIN; LOCK TABLE orlune_cloud_records IN ACCESS SHARE MODE; ROLLBACK",
         ""},
    };
    const RoleConnection asOther(*other, server->schema());
    const RoleConnection asStranger(*stranger, server->schema());
    for (const Try& t : tries) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(asOther.query(t.sql), t.otherAnswer);
        EXPECT_EQ(asStranger.query(t.sql), t.strangerAnswer);
    }

    const auto page = await(ours->zoneChanges("OrluneNotes", std::nullopt));
    ASSERT_EQ(page.changes.size(), 1u);
    EXPECT_EQ(page.changes[0].record->encryptedValues.at("sealed"),
              CloudRecordValue(std::string("ours")));
}

// The other account may lock a table (its writes need that right): our calls then end in the
// lock or the statement timeout, as the busy zone, instead of waiting for it, and go on once
// the lock is gone.
TEST_F(SharedDatabase, ALockHeldByAnotherAccountEndsInATimeoutNotAStall) {
    {
        const auto ours = server->open();
        await(ours->saveZone("OrluneNotes"));
    }
    struct Case {
        PostgresConnectionPolicy::Timeouts timeouts;
        const char* answered;
    };
    const std::vector<Case> cases{
        {{.lockMilliseconds = 300, .statementMilliseconds = 60'000}, "lock timeout"},
        {{.lockMilliseconds = 60'000, .statementMilliseconds = 300}, "statement timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answered);
        PostgresCloudRecordService::Options options = optionsOf(*account, server->schema());
        options.timeouts = c.timeouts;
        PostgresCloudRecordService ours(options);
        auto holder = std::make_unique<RoleConnection>(*other, server->schema());
        ASSERT_EQ(holder->query("BEGIN; LOCK TABLE orlune_cloud_records IN ACCESS EXCLUSIVE MODE"),
                  "");
        try {
            await(ours.zoneChanges("OrluneNotes", std::nullopt));
            ADD_FAILURE() << "read past another role's lock";
        } catch (const CloudRecordError& e) {
            EXPECT_EQ(e.code(), CloudRecordError::zoneBusy);
            EXPECT_NE(std::string(e.what()).find(c.answered), std::string::npos) << e.what();
        }
        holder.reset();
        EXPECT_TRUE(await(ours.zoneChanges("OrluneNotes", std::nullopt)).changes.empty());
    }
}

// Whoever owns the tables can switch their row-level security off and read every account's
// rows: an account refuses tables without the set-up's security, tables it owns itself and
// tables of a role other than the database's owner, before it reads or writes anything.
TEST_F(SharedDatabase, AnAccountRefusesTablesTheirOwnerCouldOpen) {
    const RoleConnection asOwner(*owner, server->schema());
    // The owner is no account: it may not sync through its own tables.
    EXPECT_NE(refusal(*owner, server->schema()).find("belong to this role"), std::string::npos);

    struct Case {
        const char* what;
        std::string change;
        std::string undo;
    };
    const std::vector<Case> cases{
        {"row-level security off", "ALTER TABLE orlune_cloud_records DISABLE ROW LEVEL SECURITY",
         "ALTER TABLE orlune_cloud_records ENABLE ROW LEVEL SECURITY"},
        {"not forced for the owner", "ALTER TABLE orlune_cloud_zones NO FORCE ROW LEVEL SECURITY",
         "ALTER TABLE orlune_cloud_zones FORCE ROW LEVEL SECURITY"},
        {"an open policy beside",
         "CREATE POLICY everything ON orlune_cloud_meta USING (true) WITH CHECK (true)",
         "DROP POLICY everything ON orlune_cloud_meta"},
        {"another policy in its place",
         "DROP POLICY orlune_own_rows ON orlune_cloud_records; CREATE POLICY orlune_own_rows ON "
         "orlune_cloud_records USING (true) WITH CHECK (owner = current_user)",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(asOwner.query(c.change), "");
        EXPECT_NE(refusal(*account, server->schema()).find("row-level security"),
                  std::string::npos);
        if (c.undo.empty()) {
            // The set-up mends what it made.
            PostgresCloudRecordService::setUp(optionsOf(*owner, server->schema()));
        } else {
            ASSERT_EQ(asOwner.query(c.undo), "");
        }
        EXPECT_EQ(refusal(*account, server->schema()), "");
    }
}

// Where every role may make tables (PostgreSQL 14 and older by default), a set-up run first by
// an account or a stranger makes nothing, and tables such a role made by hand, just like the
// set-up's, are refused by every account: only the database's owner sets up.
TEST_F(SharedDatabase, ANonOwnersSetUpFirstTakesNothing) {
    const std::string schema = ownersSchema(false);
    {
        const RoleConnection sql(*owner, schema);
        ASSERT_EQ(sql.query("GRANT CREATE ON SCHEMA " + schema + " TO PUBLIC"), "");
    }
    for (const TestRole* role : {&*account, &*stranger}) {
        try {
            PostgresCloudRecordService::setUp(optionsOf(*role, schema));
            ADD_FAILURE() << role->url << " set up";
        } catch (const CloudRecordError& e) {
            EXPECT_EQ(e.code(), CloudRecordError::permissionFailure);
        }
    }
    const RoleConnection asOwner(*owner, schema);
    EXPECT_EQ(asOwner.query("SELECT count(*) FROM pg_tables WHERE schemaname = '" + schema + "'"),
              "0");

    // The stranger copies the set-up's tables and security by hand, for the accounts.
    const RoleConnection asStranger(*stranger, schema);
    std::string script = "SET client_min_messages = warning;";
    for (const char* table : {"orlune_cloud_meta", "orlune_cloud_zones", "orlune_cloud_records"}) {
        script += std::string("CREATE TABLE ") + table +
                  " (owner TEXT NOT NULL, key TEXT, value "
                  "TEXT); ALTER TABLE " +
                  table + " ENABLE ROW LEVEL SECURITY; ALTER TABLE " + table +
                  " FORCE ROW LEVEL SECURITY; CREATE POLICY orlune_own_rows ON " + table +
                  " USING (owner = current_user) WITH CHECK (owner = current_user); GRANT ALL ON " +
                  table + " TO orlune_note_sync;";
    }
    ASSERT_EQ(asStranger.query(script), "");
    for (const TestRole* role : {&*account, &*other}) {
        EXPECT_NE(refusal(*role, schema).find("other than the database's owner"),
                  std::string::npos);
    }
}

// A run needs the owner's set-up and never makes tables itself; tables the owner shares without
// row-level security are refused, since they would show every row.
TEST_F(SharedDatabase, RunsNeedTheSetUpAndRowLevelSecurity) {
    const std::string schema = ownersSchema(false);
    EXPECT_NE(refusal(*account, schema).find("orlune-note-sync"), std::string::npos);
    const RoleConnection asOwner(*owner, schema);
    EXPECT_EQ(asOwner.query("SELECT count(*) FROM pg_tables WHERE schemaname = '" + schema + "'"),
              "0");

    // Tables made by hand and granted to everyone, without row-level security.
    ASSERT_EQ(asOwner.query("CREATE TABLE orlune_cloud_meta (owner TEXT, key TEXT, value TEXT, "
                            "PRIMARY KEY (owner, key)); CREATE TABLE orlune_cloud_zones (owner "
                            "TEXT); CREATE TABLE orlune_cloud_records (owner TEXT); GRANT ALL ON "
                            "ALL TABLES IN SCHEMA " +
                            schema + " TO PUBLIC"),
              "");
    EXPECT_NE(refusal(*other, schema).find("row-level security"), std::string::npos);

    // The set-up grants the accounts' group the use of its tables, and PUBLIC nothing.
    const std::string setUp = ownersSchema(true);
    const RoleConnection inSetUp(*owner, setUp);
    EXPECT_EQ(inSetUp.query("SELECT string_agg(DISTINCT grantee, ',') FROM "
                            "information_schema.role_table_grants WHERE table_schema = '" +
                            setUp + "' AND grantee <> 'orlune_test_owner'"),
              "orlune_note_sync");
}

} // namespace
} // namespace orlune
