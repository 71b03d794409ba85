#pragma once

#include "OrluneData/CloudRecords/CloudRecordService.hpp"
#include "OrluneData/CloudRecords/PostgresConnectionPolicy.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct pg_conn;

namespace orlune {

class SecureCredentialStore;

// The record service on a PostgreSQL server a user runs for several machines, over libpq. The
// connection string (URL or key=value form) says the host, TLS mode and certificate; it must
// not hold a password: the password comes from the Secret Service, and goes only where the
// connection policy allows (PostgresConnectionPolicy). The account is the database role plus a
// user id kept in the database; row-level security keeps each role to its own rows, so several
// accounts can share one database. Conditional saves are UPDATE … WHERE tag = $n in one
// transaction that holds the zone's row, whose sequence numbers the change feed. All SQL is
// parameterised; every answer is read a row at a time and never past what the statement can
// give, so a hostile server cannot make the client buffer a flood. Calls block briefly on the
// caller's thread; thread-safe.
class PostgresCloudRecordService final : public CloudRecordService {
public:
    struct Options {
        std::string connection;
        std::optional<std::string> password;
        int pageSize = 200;
        // Every connection's limits; a call that waits longer for a lock or a statement fails
        // with zoneBusy.
        PostgresConnectionPolicy::Timeouts timeouts;
    };

    // Connects and checks that the schema was set up (setUp); changes no schema. Throws
    // std::invalid_argument for a connection string the connection policy refuses
    // (PostgresConnectionPolicy), CloudRecordError when the server cannot be reached or refuses
    // the login, or permissionFailure when the tables are missing, shared without the set-up's
    // row-level security, or owned by the connected role or by a role other than the database's
    // owner (whoever owns them could switch it off and read every account's rows).
    explicit PostgresCloudRecordService(Options options);

    // The one-time set-up the database's owner runs, a role that syncs no notes
    // (`orlune-note-sync setup`; it needs CREATEROLE where the cluster has no group role yet):
    // makes the group role kPostgresNoteSyncGroup, the tables, their row-level security
    // policies and the grants to the group that let its members keep their own notes there.
    // Idempotent; all or nothing. Throws as the constructor does, and permissionFailure for
    // another role, a member of the group, or an owner that may not make the group.
    static void setUp(const Options& options);
    ~PostgresCloudRecordService() override;
    PostgresCloudRecordService(const PostgresCloudRecordService&) = delete;
    PostgresCloudRecordService& operator=(const PostgresCloudRecordService&) = delete;

    // The Secret Service account under which the password of `connection` is kept.
    static std::string passwordAccount(const std::string& connection);
    // Options with the password read from `credentials`.
    static Options optionsFrom(const std::string& connection,
                               const SecureCredentialStore& credentials, int pageSize = 200);

    Task<AccountStatus> accountStatus() override;
    Task<std::string> userRecordName() override;
    Task<void> saveZone(std::string zone) override;
    Task<std::vector<FetchedRecord>> fetchRecords(std::string zone,
                                                  std::vector<std::string> names) override;
    Task<ModifyResult> modifyRecords(std::string zone, std::vector<CloudRecord> saving,
                                     std::vector<Deletion> deleting) override;
    Task<ZoneChanges> zoneChanges(std::string zone,
                                  std::optional<std::vector<std::uint8_t>> token) override;

    // Removes the zone with its records, as a user clearing their data would.
    void deleteZone(const std::string& zone);

private:
    struct Connection;
    template <class F>
    auto guarded(F&& f);

    const Options options_;
    std::mutex mutex_;
    std::unique_ptr<Connection> connection_;
};

} // namespace orlune
