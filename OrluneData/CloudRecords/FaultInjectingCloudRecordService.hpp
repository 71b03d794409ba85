#pragma once

#include "OrluneData/CloudRecords/CloudRecordService.hpp"

#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace orlune {

// Wraps a record service and fails chosen calls with the failures a real server produces, for
// tests and the developer tool. Each injected fault hits the next call of its operation once;
// calls without a fault pass through unchanged. Thread-safe.
class FaultInjectingCloudRecordService final : public CloudRecordService {
public:
    enum class Operation {
        accountStatus,
        userRecordName,
        saveZone,
        fetchRecords,
        modifyRecords,
        zoneChanges
    };
    enum class Fault {
        // The whole request fails: zone busy, no network, token expired, zone deleted, quota.
        busy,
        offline,
        expiredToken,
        zoneDeleted,
        quota,
        // modifyRecords only, per record: every save and deletion is answered with the server's
        // current record as a changed record (stale tag), or as missing (unknown item).
        staleTag,
        missing,
    };

    explicit FaultInjectingCloudRecordService(std::shared_ptr<CloudRecordService> inner);

    void inject(Operation operation, Fault fault);
    // Calls each operation received, faults included.
    int calls(Operation operation) const;

    Task<AccountStatus> accountStatus() override;
    Task<std::string> userRecordName() override;
    Task<void> saveZone(std::string zone) override;
    Task<std::vector<FetchedRecord>> fetchRecords(std::string zone,
                                                  std::vector<std::string> names) override;
    Task<ModifyResult> modifyRecords(std::string zone, std::vector<CloudRecord> saving,
                                     std::vector<Deletion> deleting) override;
    Task<ZoneChanges> zoneChanges(std::string zone,
                                  std::optional<std::vector<std::uint8_t>> token) override;

private:
    // The fault planned for this call, counted.
    std::optional<Fault> next(Operation operation);
    // Throws the whole-request failure of `fault`; returns for the per-record ones.
    static void throwWhole(Fault fault);
    static Task<ModifyResult> perRecord(std::shared_ptr<CloudRecordService> inner, Fault fault,
                                        std::string zone, std::vector<CloudRecord> saving,
                                        std::vector<Deletion> deleting);

    const std::shared_ptr<CloudRecordService> inner_;
    mutable std::mutex mutex_;
    std::map<Operation, std::deque<Fault>> planned_;
    std::map<Operation, int> calls_;
};

} // namespace orlune
