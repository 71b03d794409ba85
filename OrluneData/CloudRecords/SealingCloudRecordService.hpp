#pragma once

#include "OrluneData/CloudRecords/CloudRecordService.hpp"
#include "OrluneData/CloudRecords/RecordValueSealer.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace orlune {

class SecureCredentialStore;

// Seals every record's values before they leave the machine, so that the server's operator
// cannot read notes nor pass an old version of a record off as a newer one (SealedRecordValues),
// and opens them on the way back (a record that does not open comes back without values, its
// readability saying whether another key sealed it or it is damaged). The key is random, one per
// account, kept in the credential store (the Secret Service) under keyAccount(identity); it is
// made on first use. Another machine of the same account needs the same key (see the note sync
// tool). When the credential store cannot be asked, every record operation throws
// NoteSyncError::keyringUnavailable with the store's reason. Thread-safe.
class SealingCloudRecordService final : public CloudRecordService {
public:
    SealingCloudRecordService(std::shared_ptr<CloudRecordService> inner,
                              std::shared_ptr<SecureCredentialStore> keys);

    static std::string keyAccount(const std::string& identity);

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
    static Task<RecordValueSealer> sealer(SealingCloudRecordService* self);
    static void openInPlace(const RecordValueSealer& sealer, std::string_view zone,
                            std::optional<CloudRecordError>& error);

    const std::shared_ptr<CloudRecordService> inner_;
    const std::shared_ptr<SecureCredentialStore> keys_;
    std::mutex mutex_;
    std::optional<RecordValueSealer> sealer_;
};

} // namespace orlune
