#include "OrluneData/CloudRecords/SealingCloudRecordService.hpp"

#include "Core/NoteSync/NoteSyncError.hpp"
#include "Core/Services/SecureCredentialStore.hpp"
#include "OrluneData/CloudRecords/SealedRecordValues.hpp"

namespace orlune {

SealingCloudRecordService::SealingCloudRecordService(std::shared_ptr<CloudRecordService> inner,
                                                     std::shared_ptr<SecureCredentialStore> keys)
    : inner_(std::move(inner))
    , keys_(std::move(keys)) {}

std::string SealingCloudRecordService::keyAccount(const std::string& identity) {
    return "note-sync-key:" + identity;
}

Task<RecordValueSealer> SealingCloudRecordService::sealer(SealingCloudRecordService* self) {
    {
        const std::lock_guard lock(self->mutex_);
        if (self->sealer_) {
            co_return *self->sealer_;
        }
    }
    const std::string identity = co_await self->inner_->userRecordName();
    const std::string account = keyAccount(identity);
    const SecureCredentialStore::Lookup found = self->keys_->lookup(account);
    std::optional<RecordValueSealer::Key> key;
    if (found.status == SecureCredentialStore::Lookup::Status::unavailable) {
        // Not the account's fault: the run waits for the keyring rather than asking the user
        // to sign in, and a new key is never made over one that may exist.
        throw NoteSyncError::keyringUnavailable(found.reason);
    }
    if (found.value) {
        key = RecordValueSealer::keyFromText(*found.value);
        if (!key) {
            throw CloudRecordError(CloudRecordError::accountTemporarilyUnavailable,
                                   "the stored note key is not a key");
        }
    } else {
        key = RecordValueSealer::randomKey();
        if (!self->keys_->writeVerified(RecordValueSealer::keyText(*key), account)) {
            throw CloudRecordError(CloudRecordError::accountTemporarilyUnavailable,
                                   "the note key cannot be stored");
        }
    }
    const std::lock_guard lock(self->mutex_);
    if (!self->sealer_) {
        self->sealer_.emplace(*key);
    }
    co_return *self->sealer_;
}

void SealingCloudRecordService::openInPlace(const RecordValueSealer& sealer, std::string_view zone,
                                            std::optional<CloudRecordError>& error) {
    if (!error || !error->serverRecord()) {
        return;
    }
    CloudRecord server = *error->serverRecord();
    SealedRecordValues::open(sealer, zone, server);
    error = CloudRecordError(error->code(), "the record changed on the server", server);
}

Task<CloudRecordService::AccountStatus> SealingCloudRecordService::accountStatus() {
    co_return co_await inner_->accountStatus();
}

Task<std::string> SealingCloudRecordService::userRecordName() {
    co_return co_await inner_->userRecordName();
}

Task<void> SealingCloudRecordService::saveZone(std::string zone) {
    co_await inner_->saveZone(std::move(zone));
}

Task<std::vector<CloudRecordService::FetchedRecord>>
SealingCloudRecordService::fetchRecords(std::string zone, std::vector<std::string> names) {
    const RecordValueSealer s = co_await sealer(this);
    std::vector<FetchedRecord> fetched = co_await inner_->fetchRecords(zone, std::move(names));
    for (FetchedRecord& f : fetched) {
        if (f.record) {
            SealedRecordValues::open(s, zone, *f.record);
        }
    }
    co_return fetched;
}

Task<CloudRecordService::ModifyResult>
SealingCloudRecordService::modifyRecords(std::string zone, std::vector<CloudRecord> saving,
                                         std::vector<Deletion> deleting) {
    const RecordValueSealer s = co_await sealer(this);
    std::vector<CloudRecord> sealed = saving;
    for (CloudRecord& record : sealed) {
        SealedRecordValues::seal(s, zone, record);
    }
    ModifyResult result =
        co_await inner_->modifyRecords(zone, std::move(sealed), std::move(deleting));
    for (SaveResult& r : result.saves) {
        if (r.saved) {
            // The caller's own values, now under the server's new tag.
            for (const CloudRecord& original : saving) {
                if (original.recordName == r.recordName) {
                    CloudRecord saved = original;
                    saved.changeTag = r.saved->changeTag;
                    r.saved = std::move(saved);
                    break;
                }
            }
        }
        openInPlace(s, zone, r.error);
    }
    for (DeleteResult& r : result.deletions) {
        openInPlace(s, zone, r.error);
    }
    co_return result;
}

Task<CloudRecordService::ZoneChanges>
SealingCloudRecordService::zoneChanges(std::string zone,
                                       std::optional<std::vector<std::uint8_t>> token) {
    const RecordValueSealer s = co_await sealer(this);
    ZoneChanges changes = co_await inner_->zoneChanges(zone, std::move(token));
    for (ZoneChange& change : changes.changes) {
        if (change.record) {
            SealedRecordValues::open(s, zone, *change.record);
        }
    }
    co_return changes;
}

} // namespace orlune
