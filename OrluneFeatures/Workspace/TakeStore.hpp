#pragma once

#include "Core/Services/DictationStore.hpp"
#include "OrluneFeatures/Workspace/UnsavedTakes.hpp"

#include <memory>

namespace orlune {

// The library as a dictation take sees it: the library's own store, except that a take's save
// the store keeps pending after a failure is no failure of the take (UnsavedTakes tells the
// user and writes it later), and a take's words go once its record is written. Everything
// else is the store's. Awaited on the main executor.
class TakeStore final : public DictationStore {
public:
    TakeStore(std::shared_ptr<DictationStore> library, std::shared_ptr<UnsavedTakes> unsaved);

    Task<void> saveDictation(Dictation dictation) override;
    Task<std::vector<Dictation>> allDictations() override;
    Task<std::optional<Dictation>> dictation(Uuid id) override;
    Task<void> deleteDictation(Uuid id) override;
    Task<void> upsertSnippet(Snippet snippet) override;
    Task<std::vector<Snippet>> allSnippets() override;
    Task<void> deleteSnippet(Uuid id) override;
    Task<void> upsertWord(CustomWord word) override;
    Task<std::vector<CustomWord>> allWords() override;
    Task<void> deleteWord(Uuid id) override;
    Task<void> upsertNote(Note note) override;
    Task<std::vector<Note>> allNotes() override;
    Task<std::optional<Note>> note(Uuid id) override;
    Task<void> deleteNote(Uuid id) override;
    Task<void> writeNotes(std::vector<NoteWrite> writes) override;
    bool writesNotesTogether() const override { return library_->writesNotesTogether(); }
    Task<void> upsertFolder(Folder folder) override;
    Task<std::vector<Folder>> allFolders() override;
    Task<void> deleteFolder(Uuid id) override;
    std::size_t pendingChangeCount() const override { return library_->pendingChangeCount(); }
    Task<void> writePendingChanges() override { return library_->writePendingChanges(); }

private:
    static Task<void> saveTake(std::shared_ptr<DictationStore> library,
                               std::shared_ptr<UnsavedTakes> unsaved, Dictation dictation);

    std::shared_ptr<DictationStore> library_;
    std::shared_ptr<UnsavedTakes> unsaved_;
};

} // namespace orlune
