#include "OrluneFeatures/Workspace/TakeStore.hpp"

#include "Core/Async/Cancellation.hpp"

#include <utility>

namespace orlune {

TakeStore::TakeStore(std::shared_ptr<DictationStore> library, std::shared_ptr<UnsavedTakes> unsaved)
    : library_(std::move(library))
    , unsaved_(std::move(unsaved)) {}

Task<void> TakeStore::saveDictation(Dictation dictation) {
    return saveTake(library_, unsaved_, std::move(dictation));
}

Task<void> TakeStore::saveTake(std::shared_ptr<DictationStore> library,
                               std::shared_ptr<UnsavedTakes> unsaved, Dictation dictation) {
    std::exception_ptr failure;
    try {
        co_await library->saveDictation(dictation);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        unsaved->saved(dictation);
        co_return;
    }
    if (!unsaved->failed(dictation, failure)) {
        std::rethrow_exception(failure);
    }
}

Task<std::vector<Dictation>> TakeStore::allDictations() {
    return library_->allDictations();
}
Task<std::optional<Dictation>> TakeStore::dictation(Uuid id) {
    return library_->dictation(id);
}
Task<void> TakeStore::deleteDictation(Uuid id) {
    return library_->deleteDictation(id);
}
Task<void> TakeStore::upsertSnippet(Snippet snippet) {
    return library_->upsertSnippet(std::move(snippet));
}
Task<std::vector<Snippet>> TakeStore::allSnippets() {
    return library_->allSnippets();
}
Task<void> TakeStore::deleteSnippet(Uuid id) {
    return library_->deleteSnippet(id);
}
Task<void> TakeStore::upsertWord(CustomWord word) {
    return library_->upsertWord(std::move(word));
}
Task<std::vector<CustomWord>> TakeStore::allWords() {
    return library_->allWords();
}
Task<void> TakeStore::deleteWord(Uuid id) {
    return library_->deleteWord(id);
}
Task<void> TakeStore::upsertNote(Note note) {
    return library_->upsertNote(std::move(note));
}
Task<std::vector<Note>> TakeStore::allNotes() {
    return library_->allNotes();
}
Task<std::optional<Note>> TakeStore::note(Uuid id) {
    return library_->note(id);
}
Task<void> TakeStore::deleteNote(Uuid id) {
    return library_->deleteNote(id);
}
Task<void> TakeStore::writeNotes(std::vector<NoteWrite> writes) {
    return library_->writeNotes(std::move(writes));
}
Task<void> TakeStore::upsertFolder(Folder folder) {
    return library_->upsertFolder(std::move(folder));
}
Task<std::vector<Folder>> TakeStore::allFolders() {
    return library_->allFolders();
}
Task<void> TakeStore::deleteFolder(Uuid id) {
    return library_->deleteFolder(id);
}

} // namespace orlune
