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
// tool): a key-check record in the zone, sealed with the account's key, tells a machine that has
// no key that the account has one, so it throws NoteSyncError::keyFromAnotherMachine instead of
// making a second (as it does for a zone holding sealed records from before the check); a
// machine holding a key leaves the check where there is none. When the credential store cannot
// be asked, every record operation throws NoteSyncError::keyringUnavailable with the store's
// reason. Thread-safe.
class SealingCloudRecordService final : public CloudRecordService {
public:
    SealingCloudRecordService(std::shared_ptr<CloudRecordService> inner,
                              std::shared_ptr<SecureCredentialStore> keys);

    static std::string keyAccount(const std::string& identity);
    // The key-check record: no note record (its name is no UUID), its one value sealed like
    // every other.
    static constexpr const char* kKeyCheckName = "note-key-check";
    static constexpr const char* kKeyCheckType = "OrluneKeyCheck";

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
    static Task<RecordValueSealer> sealer(SealingCloudRecordService* self, std::string zone);
    static Task<RecordValueSealer> newKey(SealingCloudRecordService* self, std::string zone,
                                          std::string account);
    // Whether the zone holds a key check or a sealed record: the account has a key.
    static Task<bool> holdsSealedRecords(SealingCloudRecordService* self, std::string zone);
    // Leaves a check sealed with `sealer` where the zone has none; false when the zone's check
    // was sealed with another key.
    static Task<bool> leaveKeyCheck(SealingCloudRecordService* self, std::string zone,
                                    RecordValueSealer sealer);
    static void openInPlace(const RecordValueSealer& sealer, std::string_view zone,
                            std::optional<CloudRecordError>& error);

    const std::shared_ptr<CloudRecordService> inner_;
    const std::shared_ptr<SecureCredentialStore> keys_;
    std::mutex mutex_;
    std::optional<RecordValueSealer> sealer_;
};

} // namespace orlune
