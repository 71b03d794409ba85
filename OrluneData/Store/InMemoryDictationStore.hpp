#pragma once

#include "Core/Async/SerialQueue.hpp"
#include "Core/Services/DictationStore.hpp"

#include <memory>

namespace orlune {

// The library in process memory only: starts empty, keeps copies of what it is given, and loses
// everything when released. Operations run one at a time (a serial queue), each to completion
// on its caller's executor, and never fail. Snippets come back exactly as saved.
class InMemoryDictationStore final : public DictationStore {
public:
    // An empty store; cannot fail.
    InMemoryDictationStore();
    ~InMemoryDictationStore() override;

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

    Task<void> upsertFolder(Folder folder) override;
    Task<std::vector<Folder>> allFolders() override;
    // A folder id that is not stored leaves every dictation and note as it is.
    Task<void> deleteFolder(Uuid id) override;

private:
    struct Maps;

    SerialQueue queue_;
    // Shared with running operations, so a store released mid-call stays valid for them.
    std::shared_ptr<Maps> maps_;
};

} // namespace orlune
