#pragma once

#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "OrluneData/Store/InMemoryDictationStore.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace orlune::testsupport {

// The in-memory store with faults to inject into dictation saves and deletes, and a way to hold
// a save after it stored its record until the test lets it return.
class FaultyDictationStore final : public DictationStore {
public:
    std::exception_ptr saveError;
    std::exception_ptr deleteError;
    // When set, a save stores the record and then waits, cancellation or not, for release().
    bool holdSaves = false;
    // When set, a held save throws Cancelled when its task is cancelled (after storing).
    bool cancellableHold = false;

    int saves = 0;
    int deletes = 0;

    explicit FaultyDictationStore(Executor& executor)
        : executor_(&executor) {}

    void release() {
        if (held_) {
            held_->resolve();
        }
    }
    bool isHolding() const { return held_.has_value(); }

    Task<void> saveDictation(Dictation dictation) override { return save(this, dictation); }
    Task<std::vector<Dictation>> allDictations() override { return memory_.allDictations(); }
    Task<void> deleteDictation(Uuid id) override { return remove(this, id); }
    Task<void> upsertSnippet(Snippet s) override { return memory_.upsertSnippet(s); }
    Task<std::vector<Snippet>> allSnippets() override { return memory_.allSnippets(); }
    Task<void> deleteSnippet(Uuid id) override { return memory_.deleteSnippet(id); }
    Task<void> upsertWord(CustomWord w) override { return memory_.upsertWord(w); }
    Task<std::vector<CustomWord>> allWords() override { return memory_.allWords(); }
    Task<void> deleteWord(Uuid id) override { return memory_.deleteWord(id); }
    Task<void> upsertNote(Note n) override { return memory_.upsertNote(n); }
    Task<std::vector<Note>> allNotes() override { return memory_.allNotes(); }
    Task<void> deleteNote(Uuid id) override { return memory_.deleteNote(id); }
    Task<void> upsertFolder(Folder f) override { return memory_.upsertFolder(f); }
    Task<std::vector<Folder>> allFolders() override { return memory_.allFolders(); }
    Task<void> deleteFolder(Uuid id) override { return memory_.deleteFolder(id); }

private:
    static Task<void> waitFor(std::shared_ptr<CompletionSource<void>> gate) {
        co_await gate->completion();
    }

    static Task<void> save(FaultyDictationStore* self, Dictation dictation) {
        ++self->saves;
        if (self->saveError) {
            std::rethrow_exception(self->saveError);
        }
        co_await self->memory_.saveDictation(dictation);
        if (self->holdSaves) {
            auto gate = std::make_shared<CompletionSource<void>>();
            self->held_ = *gate;
            if (self->cancellableHold) {
                co_await gate->completion();
            } else {
                // Awaiting a separate task's handle ignores the caller's cancellation.
                const Handle<void> wait = spawn(*self->executor_, waitFor(gate));
                co_await wait;
            }
            self->held_.reset();
        }
    }

    static Task<void> remove(FaultyDictationStore* self, Uuid id) {
        ++self->deletes;
        if (self->deleteError) {
            std::rethrow_exception(self->deleteError);
        }
        co_await self->memory_.deleteDictation(id);
    }

    Executor* executor_;
    InMemoryDictationStore memory_;
    std::optional<CompletionSource<void>> held_;
};

} // namespace orlune::testsupport
