#pragma once

#include "Core/NoteSync/NoteMutationRecording.hpp"
#include "Core/Services/DictationStore.hpp"

#include <memory>

namespace orlune {

// The library store while note sync is on: every note save and deletion goes through the
// recorder, which journals it and runs the write on `base`; everything else is forwarded.
// Adds no locking of its own.
class SyncRecordingDictationStore final : public DictationStore {
public:
    SyncRecordingDictationStore(std::shared_ptr<DictationStore> base,
                                std::shared_ptr<NoteMutationRecording> recorder);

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
    // The note it replaces is looked up first; a failing look-up counts as a new note.
    Task<void> upsertNote(Note note) override;
    Task<std::vector<Note>> allNotes() override;
    Task<std::optional<Note>> note(Uuid id) override;
    Task<void> deleteNote(Uuid id) override;
    // Unfiling the folder's notes is not recorded: folders are not synced.
    Task<void> upsertFolder(Folder folder) override;
    Task<std::vector<Folder>> allFolders() override;
    Task<void> deleteFolder(Uuid id) override;
    std::size_t pendingChangeCount() const override;
    Task<void> writePendingChanges() override;

private:
    static Task<void> saveNote(std::shared_ptr<DictationStore> base,
                               std::shared_ptr<NoteMutationRecording> recorder, Note note);

    const std::shared_ptr<DictationStore> base_;
    const std::shared_ptr<NoteMutationRecording> recorder_;
};

} // namespace orlune
