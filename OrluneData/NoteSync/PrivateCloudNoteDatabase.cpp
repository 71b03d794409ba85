#include "OrluneData/NoteSync/PrivateCloudNoteDatabase.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "Core/Errors/ErrorTypeName.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "OrluneData/CloudRecords/SealingCloudRecordService.hpp"

#include <algorithm>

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

// What a refusal of the server means, in words, with the server's own detail when it gave one.
std::string refusalText(int code, const std::string& detail) {
    std::string text;
    switch (code) {
    case CloudRecordError::unknownItem:
        text = "The sync server has no such record";
        break;
    case CloudRecordError::partialFailure:
        text = "The sync server made only part of the change";
        break;
    case CloudRecordError::serverRecordChanged:
        text = "The note changed on the sync server meanwhile";
        break;
    default:
        text = "The sync server refused the request";
        break;
    }
    return detail.empty() ? text : text + ": " + detail;
}

} // namespace

PrivateCloudNoteDatabase::PrivateCloudNoteDatabase(std::shared_ptr<CloudRecordService> service,
                                                   Executor& executor)
    : service_(std::move(service))
    , strand_(executor) {}

PrivateCloudNoteDatabase::Decoded PrivateCloudNoteDatabase::decode(const CloudRecord& record) {
    Decoded out;
    const auto id = Uuid::parse(record.recordName);
    if (record.recordType != kRecordType || !id) {
        return out;
    }
    out.kind = Decoded::Kind::unreadable;
    if (record.readability == CloudRecord::Readability::otherKey) {
        out.reason = UnreadableNoteReason::otherKey;
        return out;
    }
    if (record.valuesUnreadable()) {
        return out;
    }
    if (const auto serial = record.encryptedValues.find(CloudRecord::serialKey);
        serial != record.encryptedValues.end()) {
        const auto* n = std::get_if<std::int64_t>(&serial->second);
        if (n == nullptr || *n < 0) {
            return out;
        }
        out.serial = *n;
    }
    if (const auto deleted = record.encryptedValues.find(kDeletedKey);
        deleted != record.encryptedValues.end()) {
        const auto* n = std::get_if<std::int64_t>(&deleted->second);
        if (n != nullptr && *n != 0) {
            out.kind = Decoded::Kind::tombstone;
            return out;
        }
    }
    const auto createdAt = dateValue(record, "createdAt");
    const auto updatedAt = dateValue(record, "updatedAt");
    if (!createdAt || !updatedAt) {
        return out;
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
    out.kind = Decoded::Kind::note;
    out.note = std::move(note);
    return out;
}

void PrivateCloudNoteDatabase::encode(const SyncableNote& note, std::int64_t serial,
                                      CloudRecord& record) {
    auto& values = record.encryptedValues;
    values.erase(kDeletedKey);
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
    values[CloudRecord::serialKey] = serial;
}

void PrivateCloudNoteDatabase::encodeTombstone(std::int64_t serial, CloudRecord& record) {
    // Nothing of the note stays on the server, sealed or not.
    record.encryptedValues.clear();
    record.encryptedValues[kDeletedKey] = std::int64_t{1};
    record.encryptedValues[CloudRecord::serialKey] = serial;
    record.readability = CloudRecord::Readability::readable;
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
            return NoteSyncError::backend(std::string("The sync server failed: ") + e.what(), true);
        case CloudRecordError::serviceUnavailable:
        case CloudRecordError::requestRateLimited:
        case CloudRecordError::zoneBusy:
            return NoteSyncError::backend("The sync server is busy", true);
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
            return NoteSyncError::backend(refusalText(code, e.what()), false);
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

namespace {

const Logger& log() {
    return OrluneLog::category("sync");
}

// Files one decoded record of the zone into a page: readable notes and tombstones as records,
// note records that cannot be read apart, anything else left out.
void file(const CloudRecord& record, RemoteNoteChanges& out) {
    const PrivateCloudNoteDatabase::Decoded decoded = PrivateCloudNoteDatabase::decode(record);
    const auto id = Uuid::parse(record.recordName);
    switch (decoded.kind) {
    case PrivateCloudNoteDatabase::Decoded::Kind::note:
    case PrivateCloudNoteDatabase::Decoded::Kind::tombstone:
        out.records.push_back(
            RemoteNoteRecord{*id, decoded.note, versionOf(record), decoded.serial});
        break;
    case PrivateCloudNoteDatabase::Decoded::Kind::unreadable:
        out.unreadable.push_back(UnreadableNoteRecord{*id, decoded.reason});
        break;
    case PrivateCloudNoteDatabase::Decoded::Kind::foreign:
        break;
    }
}

// The answer to a write that cannot go ahead: the server's record is one this machine cannot
// read, or no note record at all, and the writer never acknowledged its version.
CloudNoteWriteResult refusedOver(Uuid id, const PrivateCloudNoteDatabase::Decoded& existing) {
    const bool otherKey = existing.kind == PrivateCloudNoteDatabase::Decoded::Kind::unreadable &&
                          existing.reason == UnreadableNoteReason::otherKey;
    return CloudNoteWriteResult::failed(
        id, NoteSyncError::backend(otherKey ? "the server's copy of this note is sealed with "
                                              "another note key"
                                            : "the server's copy of this note is damaged",
                                   true));
}

} // namespace

Task<RemoteNoteChanges> PrivateCloudNoteDatabase::fetchNotes(std::vector<Uuid> ids) {
    return fetchNotesOnStrand(shared_from_this(), std::move(ids));
}

Task<void> PrivateCloudNoteDatabase::checkKey() {
    return checkKeyOnStrand(shared_from_this());
}

Task<void> PrivateCloudNoteDatabase::checkKeyOnStrand(Self self) {
    co_await switchTo(self->strand_);
    std::exception_ptr failure;
    try {
        co_await ensureZone(self);
        std::vector<std::string> names = {SealingCloudRecordService::kKeyCheckName};
        (void)co_await self->service_->fetchRecords(kZoneName, std::move(names));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        self->rethrowMapped(failure);
    }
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
    for (const auto& change : changes.changes) {
        if (change.record) {
            file(*change.record, out);
            continue;
        }
        if (!Uuid::parse(change.recordName)) {
            continue;
        }
        // Machines delete a note with a sealed tombstone; a row the server emptied by itself
        // says nothing a machine wrote.
        ++out.refused;
        log().error("The sync server reported note " + change.recordName +
                    " deleted without a sealed deletion; the deletion was refused");
    }
    co_return out;
}

Task<RemoteNoteChanges> PrivateCloudNoteDatabase::fetchNotesOnStrand(Self self,
                                                                     std::vector<Uuid> ids) {
    co_await switchTo(self->strand_);
    RemoteNoteChanges out;
    if (ids.empty()) {
        co_return out;
    }
    std::vector<std::string> names;
    for (const Uuid& id : ids) {
        names.push_back(id.uuidString());
    }
    std::exception_ptr failure;
    std::vector<CloudRecordService::FetchedRecord> fetched;
    try {
        co_await ensureZone(self);
        fetched = co_await self->service_->fetchRecords(kZoneName, std::move(names));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        self->rethrowMapped(failure);
    }
    for (const auto& f : fetched) {
        if (f.record) {
            file(*f.record, out);
        }
    }
    co_return out;
}

Task<PrivateCloudNoteDatabase::Plan>
PrivateCloudNoteDatabase::plan(Self self, const std::vector<CloudNoteWrite>& writes) {
    std::vector<std::string> names;
    for (const CloudNoteWrite& w : writes) {
        names.push_back(w.noteID.uuidString());
    }
    const std::vector<CloudRecordService::FetchedRecord> fetched =
        co_await self->service_->fetchRecords(kZoneName, names);
    Plan out;
    for (const CloudNoteWrite& w : writes) {
        const std::string name = w.noteID.uuidString();
        std::optional<CloudRecord> existing;
        for (const auto& f : fetched) {
            if (f.recordName == name && f.record) {
                existing = f.record;
            }
        }
        const auto expected = expectedTag(w.expectedVersion);
        const bool deletion = !w.content.has_value();
        std::optional<CloudNoteWriteResult> answer;
        std::optional<CloudRecord> record;
        if (!existing) {
            if (deletion) {
                // Nothing on the server to delete.
                answer = CloudNoteWriteResult::saved(w.noteID, kDeletedVersion, w.baseSerial);
            } else {
                // A new note, or one whose record the server no longer holds: only a sealed
                // tombstone deletes a note, so the content is saved anew.
                record = CloudRecord{kRecordType, name, std::nullopt, {}};
                encode(*w.content, w.baseSerial + 1, *record);
            }
        } else {
            const Decoded current = decode(*existing);
            const bool matches = existing->changeTag == expected;
            const std::int64_t next = std::max(w.baseSerial, current.serial) + 1;
            if (current.kind == Decoded::Kind::tombstone && deletion) {
                // Deleted already, by this machine or another.
                answer =
                    CloudNoteWriteResult::saved(w.noteID, versionOf(*existing), current.serial);
            } else if (matches && (current.kind == Decoded::Kind::note ||
                                   current.kind == Decoded::Kind::tombstone)) {
                record = *existing;
                if (deletion) {
                    encodeTombstone(next, *record);
                } else {
                    encode(*w.content, next, *record);
                }
            } else if (matches) {
                // The writer acknowledged this very version, so it knew what it held: it may
                // go, though this machine cannot read it now (a key imported since, damage).
                record = CloudRecord{kRecordType, name, existing->changeTag, {}};
                if (deletion) {
                    encodeTombstone(w.baseSerial + 1, *record);
                } else {
                    encode(*w.content, w.baseSerial + 1, *record);
                }
            } else if (current.kind == Decoded::Kind::note ||
                       current.kind == Decoded::Kind::tombstone) {
                answer = CloudNoteWriteResult::serverRecordChanged(
                    RemoteNoteRecord{w.noteID, current.note, versionOf(*existing), current.serial});
            } else {
                answer = refusedOver(w.noteID, current);
            }
        }
        out.answers.push_back(std::move(answer));
        if (record) {
            out.saving.emplace_back(out.records.size());
            out.records.push_back(std::move(*record));
        } else {
            out.saving.emplace_back(std::nullopt);
        }
    }
    co_return out;
}

CloudNoteWriteResult
PrivateCloudNoteDatabase::savedAnswer(const CloudNoteWrite& write, const CloudRecord& sent,
                                      const CloudRecordService::SaveResult& result) {
    std::int64_t serial = 0;
    if (const auto it = sent.encryptedValues.find(CloudRecord::serialKey);
        it != sent.encryptedValues.end()) {
        serial = std::get<std::int64_t>(it->second);
    }
    if (result.saved) {
        return CloudNoteWriteResult::saved(write.noteID, versionOf(*result.saved), serial);
    }
    if (result.error && result.error->code() == CloudRecordError::serverRecordChanged &&
        result.error->serverRecord()) {
        // Changed between the fetch and the save.
        const CloudRecord& server = *result.error->serverRecord();
        const Decoded current = decode(server);
        if (current.kind == Decoded::Kind::tombstone && !write.content) {
            return CloudNoteWriteResult::saved(write.noteID, versionOf(server), current.serial);
        }
        if (current.kind == Decoded::Kind::note || current.kind == Decoded::Kind::tombstone) {
            return CloudNoteWriteResult::serverRecordChanged(
                RemoteNoteRecord{write.noteID, current.note, versionOf(server), current.serial});
        }
        return refusedOver(write.noteID, current);
    }
    const CloudRecordError error =
        result.error.value_or(CloudRecordError(CloudRecordError::internalError, "no result"));
    return CloudNoteWriteResult::failed(write.noteID, syncError(std::make_exception_ptr(error)));
}

Task<std::vector<CloudNoteWriteResult>>
PrivateCloudNoteDatabase::writeOnStrand(Self self, std::vector<CloudNoteWrite> writes) {
    co_await switchTo(self->strand_);
    std::vector<CloudNoteWriteResult> out;
    if (writes.empty()) {
        co_return out;
    }
    std::exception_ptr failure;
    try {
        co_await ensureZone(self);
        Plan planned = co_await plan(self, writes);
        CloudRecordService::ModifyResult modified;
        if (!planned.records.empty()) {
            std::vector<CloudRecordService::Deletion> none;
            std::vector<CloudRecord> saving = planned.records;
            modified = co_await self->service_->modifyRecords(kZoneName, std::move(saving),
                                                              std::move(none));
        }
        for (std::size_t i = 0; i < writes.size(); ++i) {
            if (planned.answers[i] || !planned.saving[i]) {
                continue;
            }
            const CloudRecord& sent = planned.records[*planned.saving[i]];
            const auto result =
                std::find_if(modified.saves.begin(), modified.saves.end(),
                             [&sent](const auto& r) { return r.recordName == sent.recordName; });
            if (result != modified.saves.end()) {
                planned.answers[i] = savedAnswer(writes[i], sent, *result);
            }
        }
        // Deletions first, then the answers found before saving, then the saves.
        const auto take = [&](const auto& wanted) {
            for (std::size_t i = 0; i < writes.size(); ++i) {
                if (planned.answers[i] && wanted(i)) {
                    out.push_back(*planned.answers[i]);
                }
            }
        };
        take([&](std::size_t i) { return !writes[i].content; });
        take([&](std::size_t i) { return writes[i].content && !planned.saving[i]; });
        take([&](std::size_t i) { return writes[i].content && planned.saving[i]; });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        self->rethrowMapped(failure);
    }
    co_return out;
}

} // namespace orlune
