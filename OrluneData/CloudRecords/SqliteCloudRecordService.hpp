#pragma once

#include "OrluneData/CloudRecords/CloudRecordService.hpp"
#include "OrluneData/Sqlite/SqliteDatabase.hpp"

#include <filesystem>
#include <memory>
#include <mutex>

namespace orlune {

// The embedded record service: one SQLite file (WAL, every write in BEGIN IMMEDIATE), for one
// machine and for tests; several services may open the same file. A change tag is a random
// UUID per save, a feed position the zone's epoch and sequence, a page at most `pageSize`
// changes. The account is the user id stored in the file. The file is made 0600 before SQLite
// opens it, in a 0700 folder when the service has to make the folder. Calls block briefly on
// the caller's thread; thread-safe.
class SqliteCloudRecordService final : public CloudRecordService {
public:
    struct Options {
        int pageSize = 200;
        std::chrono::milliseconds busyTimeout{5000};
    };

    // Opens or creates the file and its schema; throws std::filesystem::filesystem_error or
    // SqliteError.
    explicit SqliteCloudRecordService(const std::filesystem::path& file)
        : SqliteCloudRecordService(file, Options{}) {}
    SqliteCloudRecordService(const std::filesystem::path& file, Options options);

    Task<AccountStatus> accountStatus() override;
    Task<std::string> userRecordName() override;
    Task<void> saveZone(std::string zone) override;
    Task<std::vector<FetchedRecord>> fetchRecords(std::string zone,
                                                  std::vector<std::string> names) override;
    Task<ModifyResult> modifyRecords(std::string zone, std::vector<CloudRecord> saving,
                                     std::vector<Deletion> deleting) override;
    Task<ZoneChanges> zoneChanges(std::string zone,
                                  std::optional<std::vector<std::uint8_t>> token) override;

    // Removes the zone with its records, as a user clearing their data would; its feed
    // positions expire.
    void deleteZone(const std::string& zone);

private:
    template <class F>
    auto guarded(F&& f);

    const Options options_;
    std::mutex mutex_;
    SqliteDatabase db_;
};

} // namespace orlune
