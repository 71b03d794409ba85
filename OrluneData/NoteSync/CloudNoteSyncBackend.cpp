#include "OrluneData/NoteSync/CloudNoteSyncBackend.hpp"

#include "Core/Text/Trimming.hpp"

#include <algorithm>

namespace orlune {

namespace {

const char* const kRefusedFallback = "The sync server refused the change";

NoteSyncPushResult translated(const CloudNoteWriteResult& result) {
    const auto& value = result.value();
    if (const auto* saved = std::get_if<CloudNoteWriteResult::Saved>(&value)) {
        return NoteSyncPushResult::accepted(saved->noteID, saved->version, saved->serial);
    }
    if (const auto* changed = std::get_if<CloudNoteWriteResult::ServerRecordChanged>(&value)) {
        return NoteSyncPushResult::conflict(changed->record);
    }
    const auto& failed = std::get<CloudNoteWriteResult::Failed>(value);
    // The server's own words; the run says that sync failed around them.
    if (failed.error.kind() == NoteSyncError::Kind::backend && !failed.error.reason().empty()) {
        return NoteSyncPushResult::rejected(failed.noteID, failed.error.reason());
    }
    return NoteSyncPushResult::rejected(failed.noteID,
                                        failed.error.errorDescription().value_or(kRefusedFallback));
}

} // namespace

CloudNoteSyncBackend::CloudNoteSyncBackend(std::shared_ptr<CloudNoteDatabase> database,
                                           int maxWritesPerRequest)
    : database_(std::move(database))
    , maxWritesPerRequest_(std::max(1, maxWritesPerRequest)) {}

Task<std::string> CloudNoteSyncBackend::accountScope() {
    return scopeOf(database_);
}

Task<std::string> CloudNoteSyncBackend::scopeOf(std::shared_ptr<CloudNoteDatabase> database) {
    std::string identity = co_await database->accountIdentity();
    if (text::trimmed(identity).empty()) {
        throw NoteSyncError::accountUnavailable();
    }
    co_return identity;
}

Task<RemoteNoteChanges>
CloudNoteSyncBackend::fetchChanges(std::optional<std::vector<std::uint8_t>> cursor) {
    return database_->fetchChanges(std::move(cursor));
}

Task<std::vector<NoteSyncPushResult>>
CloudNoteSyncBackend::push(std::vector<PendingNoteChange> changes) {
    return pushChunks(database_, maxWritesPerRequest_, std::move(changes));
}

Task<RemoteNoteChanges> CloudNoteSyncBackend::fetchNotes(std::vector<Uuid> ids) {
    return fetchChunks(database_, maxWritesPerRequest_, std::move(ids));
}

Task<void> CloudNoteSyncBackend::checkKey() {
    return database_->checkKey();
}

Task<RemoteNoteChanges> CloudNoteSyncBackend::fetchChunks(std::shared_ptr<CloudNoteDatabase> db,
                                                          int chunkSize, std::vector<Uuid> ids) {
    RemoteNoteChanges out;
    for (std::size_t start = 0; start < ids.size(); start += chunkSize) {
        const std::size_t end = std::min(ids.size(), start + static_cast<std::size_t>(chunkSize));
        std::vector<Uuid> chunk(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                ids.begin() + static_cast<std::ptrdiff_t>(end));
        const RemoteNoteChanges part = co_await db->fetchNotes(std::move(chunk));
        out.records.insert(out.records.end(), part.records.begin(), part.records.end());
        out.unreadable.insert(out.unreadable.end(), part.unreadable.begin(), part.unreadable.end());
        out.refused += part.refused;
    }
    co_return out;
}

Task<std::vector<NoteSyncPushResult>>
CloudNoteSyncBackend::pushChunks(std::shared_ptr<CloudNoteDatabase> db, int chunkSize,
                                 std::vector<PendingNoteChange> changes) {
    std::vector<NoteSyncPushResult> out;
    for (std::size_t start = 0; start < changes.size(); start += chunkSize) {
        const std::size_t end =
            std::min(changes.size(), start + static_cast<std::size_t>(chunkSize));
        std::vector<CloudNoteWrite> writes;
        for (std::size_t i = start; i < end; ++i) {
            CloudNoteWrite w;
            w.noteID = changes[i].noteID;
            w.content = changes[i].content;
            w.expectedVersion = changes[i].remoteVersion;
            w.baseSerial = changes[i].remoteSerial;
            writes.push_back(std::move(w));
        }
        const std::vector<CloudNoteWriteResult> results = co_await db->write(std::move(writes));
        for (const CloudNoteWriteResult& r : results) {
            out.push_back(translated(r));
        }
    }
    co_return out;
}

} // namespace orlune
