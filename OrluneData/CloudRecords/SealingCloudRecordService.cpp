/*
 * Wraps another CloudRecordService so that record values reach it sealed: the record requests
 * first await sealer(), then seal what goes in and open what comes back. The first such request
 * finds the key: the account's name leads to a keyring entry, a missing entry leads to newKey(),
 * and leaveKeyCheck() compares the key with the zone's check record. These helpers call inner_
 * directly, because this class's own record methods would await sealer() again without end. The
 * shared state is sealer_; mutex_ guards it and is not held across a co_await.
 */
#include "OrluneData/CloudRecords/SealingCloudRecordService.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "Core/NoteSync/NoteSyncError.hpp"
#include "Core/Services/SecureCredentialStore.hpp"
#include "OrluneData/CloudRecords/SealedRecordValues.hpp"

namespace orlune {

SealingCloudRecordService::SealingCloudRecordService(std::shared_ptr<CloudRecordService> inner,
                                                     std::shared_ptr<SecureCredentialStore> keys)
    : inner_(std::move(inner))
    , keys_(std::move(keys)) {}

// Keeps the keys of several accounts apart: "_A1" gives "note-sync-key:_A1". A changed prefix
// would hide keys already stored.
std::string SealingCloudRecordService::keyAccount(const std::string& identity) {
    return "note-sync-key:" + identity;
}

namespace {

bool isZoneGone(const CloudRecordError& e) {
    return e.code() == CloudRecordError::zoneNotFound ||
           e.code() == CloudRecordError::userDeletedZone;
}

// Sets no change tag, so a service that saves untagged records only where none is live refuses it
// when another machine's check is already there. The value 1 is not read back; only whether it
// opens matters.
CloudRecord keyCheckRecord() {
    CloudRecord check;
    check.recordType = SealingCloudRecordService::kKeyCheckType;
    check.recordName = SealingCloudRecordService::kKeyCheckName;
    check.encryptedValues["keyCheck"] = std::int64_t{1};
    return check;
}

const Logger& log() {
    return OrluneLog::category("sync");
}

} // namespace

// Once a sealer is cached it is returned without asking the account or the keyring again. A throw
// on the way caches nothing, so the next request starts over.
Task<RecordValueSealer> SealingCloudRecordService::sealer(SealingCloudRecordService* self,
                                                          std::string zone) {
    {
        // The lock ends with this block, before the first co_await: a coroutine may resume on
        // another thread, and a std::mutex has to be unlocked by the thread that locked it.
        const std::lock_guard lock(self->mutex_);
        if (self->sealer_) {
            co_return *self->sealer_;
        }
    }
    const std::string identity = co_await self->inner_->userRecordName();
    const std::string account = keyAccount(identity);
    const SecureCredentialStore::Lookup found = self->keys_->lookup(account);
    if (found.status == SecureCredentialStore::Lookup::Status::unavailable) {
        // Not the account's fault: the run waits for the keyring rather than asking the user
        // to sign in, and a new key is never made over one that may exist.
        throw NoteSyncError::keyringUnavailable(found.reason);
    }
    std::optional<RecordValueSealer> made;
    if (found.value) {
        const auto key = RecordValueSealer::keyFromText(*found.value);
        // Text that is there but does not parse is an error, not a missing key: newKey() would
        // write a new key over it.
        if (!key) {
            throw CloudRecordError(CloudRecordError::accountTemporarilyUnavailable,
                                   "the stored note key is not a key");
        }
        made.emplace(*key);
        // A key from before machines left a check leaves one now. A check sealed with another
        // key is a second key made by an older build: this machine goes on with its own, and
        // what it cannot open waits aside.
        bool ours = true;
        // The key is already stored, so a failed check only costs a log line. ours stays true
        // then, which keeps the notice below for a check that was really compared.
        try {
            ours = co_await leaveKeyCheck(self, zone, *made);
        } catch (const CloudRecordError& e) {
            log().notice(std::string("The note key check could not be left: ") + e.what());
        }
        if (!ours) {
            log().notice("This machine's note key is not the one the account's key check was "
                         "sealed with; notes sealed with the other key wait until it is imported");
        }
    } else {
        made = co_await newKey(self, zone, account);
    }
    const std::lock_guard lock(self->mutex_);
    // Requests that found sealer_ empty together can each get this far. The first stores its
    // sealer; a later one drops its own and returns the stored one.
    if (!self->sealer_) {
        self->sealer_ = made;
    }
    co_return *self->sealer_;
}

// The order matters: look for signs of an existing key, store the new one, then leave its check. A
// check left before the key was stored could belong to a key that no machine holds.
Task<RecordValueSealer> SealingCloudRecordService::newKey(SealingCloudRecordService* self,
                                                          std::string zone, std::string account) {
    const bool sealedElsewhere = co_await holdsSealedRecords(self, zone);
    if (sealedElsewhere) {
        throw NoteSyncError::keyFromAnotherMachine();
    }
    const RecordValueSealer::Key key = RecordValueSealer::randomKey();
    if (!self->keys_->writeVerified(RecordValueSealer::keyText(key), account)) {
        throw CloudRecordError(CloudRecordError::accountTemporarilyUnavailable,
                               "the note key cannot be stored");
    }
    const RecordValueSealer made(key);
    // Another machine that made its key at the same time left its check first: this key goes,
    // that one is the account's.
    const bool ours = co_await leaveKeyCheck(self, zone, made);
    if (!ours) {
        // With the entry left behind, the next request would take it for this machine's own key
        // and seal with it.
        self->keys_->write(std::nullopt, account);
        throw NoteSyncError::keyFromAnotherMachine();
    }
    co_return made;
}

Task<bool> SealingCloudRecordService::holdsSealedRecords(SealingCloudRecordService* self,
                                                         std::string zone) {
    bool sealed = false;
    try {
        std::vector<std::string> names = {kKeyCheckName};
        const std::vector<FetchedRecord> check =
            co_await self->inner_->fetchRecords(zone, std::move(names));
        sealed = !check.empty() && check.front().record.has_value();
        if (!sealed) {
            // A zone synced before machines left a check: its first page tells.
            ZoneChanges first = co_await self->inner_->zoneChanges(zone, std::nullopt);
            for (const ZoneChange& change : first.changes) {
                if (change.record && change.record->encryptedValues.contains(
                                         std::string(SealedRecordValues::valueKey))) {
                    sealed = true;
                    break;
                }
            }
        }
    } catch (const CloudRecordError& e) {
        // A failure other than a missing zone must not read as "nothing sealed": newKey() would
        // then make a second key for the account.
        if (!isZoneGone(e)) {
            throw;
        }
        sealed = false;
    }
    co_return sealed;
}

// Compares either the check it fetched or the one the server hands back when the save loses to
// another machine. A check this call saved itself was sealed with this key and needs no
// comparison.
Task<bool> SealingCloudRecordService::leaveKeyCheck(SealingCloudRecordService* self,
                                                    std::string zone, RecordValueSealer sealer) {
    std::vector<FetchedRecord> fetched;
    try {
        std::vector<std::string> names = {kKeyCheckName};
        fetched = co_await self->inner_->fetchRecords(zone, std::move(names));
    } catch (const CloudRecordError& e) {
        if (!isZoneGone(e)) {
            throw;
        }
        // No zone yet: the check goes in with the first run that makes it.
        co_return true;
    }
    std::optional<CloudRecord> current;
    if (!fetched.empty() && fetched.front().record) {
        current = fetched.front().record;
    } else {
        CloudRecord check = keyCheckRecord();
        SealedRecordValues::seal(sealer, zone, check);
        std::vector<CloudRecord> saving = {check};
        std::vector<Deletion> none;
        const ModifyResult result =
            co_await self->inner_->modifyRecords(zone, std::move(saving), std::move(none));
        if (result.saves.empty() || result.saves.front().saved) {
            co_return true;
        }
        const auto& error = result.saves.front().error;
        if (!error || error->code() != CloudRecordError::serverRecordChanged ||
            !error->serverRecord()) {
            throw error.value_or(CloudRecordError(CloudRecordError::internalError, "no result"));
        }
        current = error->serverRecord();
    }
    SealedRecordValues::open(sealer, zone, *current);
    // A damaged check returns true: damage does not show that another key exists.
    co_return current->readability != CloudRecord::Readability::otherKey;
}

// Builds the error anew around an opened copy of the server's record, so that a caller settling a
// conflict sees values rather than sealed text. The code stays, the message is replaced, and an
// error without a record is left alone.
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
    const RecordValueSealer s = co_await sealer(this, zone);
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
    const RecordValueSealer s = co_await sealer(this, zone);
    // Seals a copy, because the plain originals in saving are needed again for the answer.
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
                    // Only the tag comes from the server: a record sent with tag T1 and saved
                    // under T2 is returned with its plain values and T2, ready for the next save,
                    // without opening anything.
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
    const RecordValueSealer s = co_await sealer(this, zone);
    ZoneChanges changes = co_await inner_->zoneChanges(zone, std::move(token));
    // A record that does not open stays in the page with its readability set, so one bad record
    // does not stop the feed. Deletions carry no record and pass unchanged.
    for (ZoneChange& change : changes.changes) {
        if (change.record) {
            SealedRecordValues::open(s, zone, *change.record);
        }
    }
    co_return changes;
}

} // namespace orlune
