#include "OrluneData/NoteSync/SyncRecordingDictationStore.hpp"

namespace orlune {

SyncRecordingDictationStore::SyncRecordingDictationStore(
    std::shared_ptr<DictationStore> base, std::shared_ptr<NoteMutationRecording> recorder)
    : base_(std::move(base))
    , recorder_(std::move(recorder)) {}

Task<void> SyncRecordingDictationStore::saveDictation(Dictation dictation) {
    return base_->saveDictation(std::move(dictation));
}
Task<std::vector<Dictation>> SyncRecordingDictationStore::allDictations() {
    return base_->allDictations();
}
Task<std::optional<Dictation>> SyncRecordingDictationStore::dictation(Uuid id) {
    return base_->dictation(id);
}
Task<void> SyncRecordingDictationStore::deleteDictation(Uuid id) {
    return base_->deleteDictation(id);
}
Task<void> SyncRecordingDictationStore::upsertSnippet(Snippet snippet) {
    return base_->upsertSnippet(std::move(snippet));
}
Task<std::vector<Snippet>> SyncRecordingDictationStore::allSnippets() {
    return base_->allSnippets();
}
Task<void> SyncRecordingDictationStore::deleteSnippet(Uuid id) {
    return base_->deleteSnippet(id);
}
Task<void> SyncRecordingDictationStore::upsertWord(CustomWord word) {
    return base_->upsertWord(std::move(word));
}
Task<std::vector<CustomWord>> SyncRecordingDictationStore::allWords() {
    return base_->allWords();
}
Task<void> SyncRecordingDictationStore::deleteWord(Uuid id) {
    return base_->deleteWord(id);
}
Task<std::vector<Note>> SyncRecordingDictationStore::allNotes() {
    return base_->allNotes();
}
Task<std::optional<Note>> SyncRecordingDictationStore::note(Uuid id) {
    return base_->note(id);
}
Task<void> SyncRecordingDictationStore::upsertFolder(Folder folder) {
    return base_->upsertFolder(std::move(folder));
}
Task<std::vector<Folder>> SyncRecordingDictationStore::allFolders() {
    return base_->allFolders();
}
Task<void> SyncRecordingDictationStore::deleteFolder(Uuid id) {
    return base_->deleteFolder(id);
}

std::size_t SyncRecordingDictationStore::pendingChangeCount() const {
    return base_->pendingChangeCount();
}

Task<void> SyncRecordingDictationStore::writePendingChanges() {
    return base_->writePendingChanges();
}

Task<void> SyncRecordingDictationStore::upsertNote(Note note) {
    return saveNote(base_, recorder_, std::move(note));
}

Task<void> SyncRecordingDictationStore::saveNote(std::shared_ptr<DictationStore> base,
                                                 std::shared_ptr<NoteMutationRecording> recorder,
                                                 Note note) {
    std::optional<Note> previous;
    try {
        previous = co_await base->note(note.id);
    } catch (const std::exception&) {
        previous.reset();
    }
    NoteMutationRecording::StoreOperation operation = [base, note] {
        return base->upsertNote(note);
    };
    co_await recorder->recordChange(note, std::move(previous), std::move(operation));
}

Task<void> SyncRecordingDictationStore::deleteNote(Uuid id) {
    auto base = base_;
    return recorder_->recordDeletion(id, [base, id] { return base->deleteNote(id); });
}

} // namespace orlune
