#include "OrluneData/NoteSync/PrivateCloudNoteDatabase.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "Core/Errors/ErrorTypeName.hpp"

namespace orlune {

namespace {

std::optional<std::string> stringValue(const CloudRecord& record, const std::string& key) {
    const auto it = record.encryptedValues.find(key);
    if (it == record.encryptedValues.end()) {
        return std::nullopt;
    }
    if (const auto* s = std::get_if<std::string>(&it->second)) {
        return *s;
    }
    return std::nullopt;
}

std::optional<Date> dateValue(const CloudRecord& record, const std::string& key) {
    const auto it = record.encryptedValues.find(key);
    if (it == record.encryptedValues.end()) {
        return std::nullopt;
    }
    if (const auto* d = std::get_if<Date>(&it->second)) {
        return *d;
    }
    return std::nullopt;
}

std::string versionOf(const CloudRecord& record) {
    return record.changeTag.value_or(PrivateCloudNoteDatabase::kDeletedVersion);
}

// "deleted" stands for a record without a change tag: a writer that saw the note deleted
// expects no record, not a record tagged "deleted".
std::optional<std::string> expectedTag(const std::optional<std::string>& version) {
    if (!version || *version == PrivateCloudNoteDatabase::kDeletedVersion) {
        return std::nullopt;
    }
    return version;
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

PrivateCloudNoteDatabase::PrivateCloudNoteDatabase(std::shared_ptr<CloudRecordService> service,
                                                   Executor& executor)
    : service_(std::move(service))
    , strand_(executor) {}

std::optional<SyncableNote> PrivateCloudNoteDatabase::decodeNote(const CloudRecord& record) {
    if (record.recordType != kRecordType || record.valuesUnreadable()) {
        return std::nullopt;
    }
    const auto id = Uuid::parse(record.recordName);
    const auto createdAt = dateValue(record, "createdAt");
    const auto updatedAt = dateValue(record, "updatedAt");
    if (!id || !createdAt || !updatedAt) {
        return std::nullopt;
    }
    SyncableNote note;
    note.id = *id;
    note.title = stringValue(record, "title").value_or("");
    note.body = stringValue(record, "body").value_or("");
    note.rawBody = stringValue(record, "rawBody");
    note.createdAt = *createdAt;
    note.updatedAt = *updatedAt;
    const auto pinned = record.encryptedValues.find("pinned");
    if (pinned != record.encryptedValues.end()) {
        if (const auto* i = std::get_if<std::int64_t>(&pinned->second)) {
            note.pinned = *i != 0;
        }
    }
    return note;
}

void PrivateCloudNoteDatabase::encode(const SyncableNote& note, CloudRecord& record) {
    auto& values = record.encryptedValues;
    values["title"] = note.title;
    values["body"] = note.body;
    if (note.rawBody) {
        values["rawBody"] = *note.rawBody;
    } else {
        values.erase("rawBody");
    }
    values["createdAt"] = note.createdAt;
    values["updatedAt"] = note.updatedAt;
    values["pinned"] = static_cast<std::int64_t>(note.pinned ? 1 : 0);
}

NoteSyncError PrivateCloudNoteDatabase::syncError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const NoteSyncError& e) {
        return e;
    } catch (const CloudRecordError& e) {
        const int code = e.code();
        switch (code) {
        case CloudRecordError::internalError:
        case CloudRecordError::serviceUnavailable:
        case CloudRecordError::requestRateLimited:
        case CloudRecordError::zoneBusy:
            return NoteSyncError::backend("The sync server is busy (" + std::to_string(code) + ")",
                                          true);
        case CloudRecordError::networkUnavailable:
        case CloudRecordError::networkFailure:
            return NoteSyncError::offline();
        case CloudRecordError::notAuthenticated:
        case CloudRecordError::accountTemporarilyUnavailable:
            return NoteSyncError::accountUnavailable();
        case CloudRecordError::permissionFailure:
        case CloudRecordError::managedAccountRestricted:
            return NoteSyncError::notPermitted();
        case CloudRecordError::changeTokenExpired:
        case CloudRecordError::zoneNotFound:
        case CloudRecordError::userDeletedZone:
            return NoteSyncError::cursorExpired();
        case CloudRecordError::quotaExceeded:
            return NoteSyncError::quotaExceeded();
        default:
            return NoteSyncError::backend("Sync server error " + std::to_string(code), false);
        }
    } catch (const std::exception& e) {
        return NoteSyncError::backend(errorTypeName(e), true);
    } catch (...) {
        return NoteSyncError::backend("unknown error", true);
    }
}

void PrivateCloudNoteDatabase::rethrowMapped(std::exception_ptr error) {
    if (isCancellation(error)) {
        std::rethrow_exception(error);
    }
    try {
        std::rethrow_exception(error);
    } catch (const CloudRecordError& e) {
        // A zone deleted on the server is made again by the next call, not deferred forever.
        if (e.code() == CloudRecordError::zoneNotFound ||
            e.code() == CloudRecordError::userDeletedZone) {
            zoneReady_ = false;
        }
    } catch (...) {
    }
    throw syncError(error);
}

Task<std::string> PrivateCloudNoteDatabase::accountIdentity() {
    return identityOnStrand(shared_from_this());
}

Task<RemoteNoteChanges>
PrivateCloudNoteDatabase::fetchChanges(std::optional<std::vector<std::uint8_t>> cursor) {
    return fetchOnStrand(shared_from_this(), std::move(cursor));
}

Task<std::vector<CloudNoteWriteResult>>
PrivateCloudNoteDatabase::write(std::vector<CloudNoteWrite> writes) {
    return writeOnStrand(shared_from_this(), std::move(writes));
}

Task<std::string> PrivateCloudNoteDatabase::identityOnStrand(Self self) {
    co_await switchTo(self->strand_);
    std::exception_ptr failure;
    std::string name;
    try {
        const CloudRecordService::AccountStatus status = co_await self->service_->accountStatus();
        if (status != CloudRecordService::AccountStatus::available) {
            throw NoteSyncError::accountUnavailable();
        }
        name = co_await self->service_->userRecordName();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        self->rethrowMapped(failure);
    }
    co_return name;
}

Task<void> PrivateCloudNoteDatabase::ensureZone(Self self) {
    if (self->zoneReady_) {
        co_return;
    }
    bool exists = false;
    try {
        co_await self->service_->saveZone(kZoneName);
        exists = true;
    } catch (const CloudRecordError& e) {
        if (e.code() != CloudRecordError::serverRecordChanged) {
            throw;
        }
        exists = true;
    }
    self->zoneReady_ = exists;
}

Task<RemoteNoteChanges>
PrivateCloudNoteDatabase::fetchOnStrand(Self self,
                                        std::optional<std::vector<std::uint8_t>> cursor) {
    co_await switchTo(self->strand_);
    std::exception_ptr failure;
    CloudRecordService::ZoneChanges changes;
    try {
        co_await ensureZone(self);
        std::optional<std::vector<std::uint8_t>> token = cursor;
        changes = co_await self->service_->zoneChanges(kZoneName, std::move(token));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        self->rethrowMapped(failure);
    }
    RemoteNoteChanges out;
    out.cursor = changes.token;
    out.hasMore = changes.moreComing;
    std::optional<std::vector<std::uint8_t>> before = cursor;
    for (const auto& change : changes.changes) {
        const auto id = Uuid::parse(change.recordName);
        if (!change.record) {
            if (id) {
                out.records.push_back(RemoteNoteRecord{*id, std::nullopt, kDeletedVersion});
            }
            before = change.tokenAfter;
            continue;
        }
        const auto note = decodeNote(*change.record);
        if (!note && id && change.record->recordType == kRecordType) {
            // A note this machine cannot read now (damaged, or sealed with another key): the
            // page ends before it and the next run asks again, instead of passing it for good.
            out.cursor = before;
            out.hasMore = false;
            break;
        }
        if (note) {
            out.records.push_back(RemoteNoteRecord{note->id, note, versionOf(*change.record)});
        }
        before = change.tokenAfter;
    }
    co_return out;
}

Task<std::vector<CloudNoteWriteResult>>
PrivateCloudNoteDatabase::writeOnStrand(Self self, std::vector<CloudNoteWrite> writes) {
    co_await switchTo(self->strand_);
    std::vector<CloudNoteWriteResult> out;
    if (writes.empty()) {
        co_return out;
    }
    std::vector<CloudNoteWrite> deletions;
    std::vector<CloudNoteWrite> saves;
    for (CloudNoteWrite& w : writes) {
        if (w.content) {
            saves.push_back(std::move(w));
        } else {
            deletions.push_back(std::move(w));
        }
    }
    std::exception_ptr failure;
    try {
        co_await ensureZone(self);
        std::vector<CloudNoteWriteResult> a = co_await deleteRecords(self, std::move(deletions));
        PreparedSaves prepared = co_await prepareSaves(self, std::move(saves));
        std::vector<CloudNoteWriteResult> c =
            co_await saveRecords(self, std::move(prepared.records));
        out = std::move(a);
        out.insert(out.end(), prepared.early.begin(), prepared.early.end());
        out.insert(out.end(), c.begin(), c.end());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        self->rethrowMapped(failure);
    }
    co_return out;
}

Task<std::vector<CloudNoteWriteResult>>
PrivateCloudNoteDatabase::deleteRecords(Self self, std::vector<CloudNoteWrite> writes) {
    std::vector<CloudNoteWriteResult> out;
    if (writes.empty()) {
        co_return out;
    }
    std::vector<CloudRecordService::Deletion> deleting;
    for (const CloudNoteWrite& w : writes) {
        // Conditional on the version the deletion was based on, so that a deletion never
        // erases an edit another machine made since.
        deleting.push_back({w.noteID.uuidString(), expectedTag(w.expectedVersion)});
    }
    std::vector<CloudRecord> none;
    const CloudRecordService::ModifyResult result =
        co_await self->service_->modifyRecords(kZoneName, std::move(none), std::move(deleting));
    for (const auto& r : result.deletions) {
        const auto id = Uuid::parse(r.recordName);
        if (!id) {
            continue;
        }
        if (!r.error || r.error->code() == CloudRecordError::unknownItem) {
            out.push_back(CloudNoteWriteResult::saved(*id, kDeletedVersion));
            continue;
        }
        if (r.error->code() == CloudRecordError::serverRecordChanged && r.error->serverRecord()) {
            if (const auto note = decodeNote(*r.error->serverRecord())) {
                out.push_back(CloudNoteWriteResult::serverRecordChanged(
                    RemoteNoteRecord{*id, note, versionOf(*r.error->serverRecord())}));
                continue;
            }
        }
        out.push_back(
            CloudNoteWriteResult::failed(*id, syncError(std::make_exception_ptr(*r.error))));
    }
    co_return out;
}

Task<PrivateCloudNoteDatabase::PreparedSaves>
PrivateCloudNoteDatabase::prepareSaves(Self self, std::vector<CloudNoteWrite> writes) {
    PreparedSaves out;
    if (writes.empty()) {
        co_return out;
    }
    std::vector<std::string> names;
    for (const CloudNoteWrite& w : writes) {
        names.push_back(w.noteID.uuidString());
    }
    const std::vector<CloudRecordService::FetchedRecord> fetched =
        co_await self->service_->fetchRecords(kZoneName, names);
    for (const CloudNoteWrite& w : writes) {
        if (!w.content) {
            continue;
        }
        const std::string name = w.noteID.uuidString();
        std::optional<CloudRecord> existing;
        for (const auto& f : fetched) {
            if (f.recordName == name && f.record) {
                existing = f.record;
            }
        }
        const auto expected = expectedTag(w.expectedVersion);
        if (existing) {
            const auto note = decodeNote(*existing);
            if (existing->changeTag == expected && note) {
                CloudRecord record = *existing;
                encode(*w.content, record);
                out.records.push_back(std::move(record));
            } else if (note) {
                out.early.push_back(CloudNoteWriteResult::serverRecordChanged(
                    RemoteNoteRecord{note->id, note, versionOf(*existing)}));
            } else {
                out.early.push_back(CloudNoteWriteResult::serverRecordChanged(
                    RemoteNoteRecord{w.noteID, std::nullopt, kDeletedVersion}));
            }
        } else if (expected) {
            out.early.push_back(CloudNoteWriteResult::serverRecordChanged(
                RemoteNoteRecord{w.noteID, std::nullopt, kDeletedVersion}));
        } else {
            CloudRecord record;
            record.recordType = kRecordType;
            record.recordName = w.content->id.uuidString();
            encode(*w.content, record);
            out.records.push_back(std::move(record));
        }
    }
    co_return out;
}

Task<std::vector<CloudNoteWriteResult>>
PrivateCloudNoteDatabase::saveRecords(Self self, std::vector<CloudRecord> records) {
    std::vector<CloudNoteWriteResult> out;
    if (records.empty()) {
        co_return out;
    }
    std::vector<CloudRecordService::Deletion> none;
    const CloudRecordService::ModifyResult result =
        co_await self->service_->modifyRecords(kZoneName, std::move(records), std::move(none));
    for (const auto& r : result.saves) {
        const auto id = Uuid::parse(r.recordName);
        if (!id) {
            continue;
        }
        if (r.saved) {
            out.push_back(CloudNoteWriteResult::saved(*id, versionOf(*r.saved)));
            continue;
        }
        if (r.error && r.error->code() == CloudRecordError::serverRecordChanged &&
            r.error->serverRecord()) {
            if (const auto note = decodeNote(*r.error->serverRecord())) {
                out.push_back(CloudNoteWriteResult::serverRecordChanged(
                    RemoteNoteRecord{note->id, note, versionOf(*r.error->serverRecord())}));
                continue;
            }
        }
        const CloudRecordError error =
            r.error.value_or(CloudRecordError(CloudRecordError::internalError, "no result"));
        out.push_back(CloudNoteWriteResult::failed(*id, syncError(std::make_exception_ptr(error))));
    }
    co_return out;
}

} // namespace orlune
