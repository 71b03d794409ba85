#pragma once

#include "Core/Async/CompletionSource.hpp"
#include "Core/Services/DictationStore.hpp"
#include "OrluneData/Store/InMemoryDictationStore.hpp"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune::librarytest {

// A library store over an in-memory one whose calls a test can hold back and release one at a
// time (to show what waits for what), make fail, and list in the order they reached the store.
// Operations are named like the DictationStore members ("upsertNote", "allNotes", ...).
class HeldDictationStore final : public DictationStore {
public:
    HeldDictationStore()
        : inner_(std::make_shared<InMemoryDictationStore>())
        , state_(std::make_shared<State>()) {}

    // Calls of `operation` ("*" for every call) wait, once they reached the store, until
    // released.
    void hold(std::string operation) { state_->held.insert(std::move(operation)); }
    void stopHolding() { state_->held.clear(); }
    // How many calls are waiting.
    std::size_t waiting() const { return state_->waiting.size(); }
    // Lets the oldest waiting call go on; false when none waits.
    bool releaseNext() {
        if (state_->waiting.empty()) {
            return false;
        }
        CompletionSource<void> gate = state_->waiting.front();
        state_->waiting.pop_front();
        gate.resolve();
        return true;
    }
    void releaseAll() {
        while (releaseNext()) {
        }
    }

    // The next `times` calls of `operation` (every one while times < 0) fail with `message`
    // before they touch the store.
    void fail(std::string operation, int times = -1, std::string message = "disk I/O error") {
        state_->failures[std::move(operation)] = Failure{times, std::move(message)};
    }
    void heal() { state_->failures.clear(); }

    // The operations in the order they reached the store.
    const std::vector<std::string>& calls() const { return state_->calls; }
    void forgetCalls() { state_->calls.clear(); }
    std::size_t count(const std::string& operation) const {
        std::size_t n = 0;
        for (const std::string& call : state_->calls) {
            n += call == operation ? 1 : 0;
        }
        return n;
    }

    // The store underneath, to set up and inspect contents without going through the gate.
    InMemoryDictationStore& inner() { return *inner_; }

    Task<void> saveDictation(Dictation d) override {
        return pass("saveDictation", inner_->saveDictation(std::move(d)));
    }
    Task<std::vector<Dictation>> allDictations() override {
        return pass("allDictations", inner_->allDictations());
    }
    Task<std::optional<Dictation>> dictation(Uuid id) override {
        return pass("dictation", inner_->dictation(id));
    }
    Task<void> deleteDictation(Uuid id) override {
        return pass("deleteDictation", inner_->deleteDictation(id));
    }
    Task<void> upsertSnippet(Snippet s) override {
        return pass("upsertSnippet", inner_->upsertSnippet(std::move(s)));
    }
    Task<std::vector<Snippet>> allSnippets() override {
        return pass("allSnippets", inner_->allSnippets());
    }
    Task<void> deleteSnippet(Uuid id) override {
        return pass("deleteSnippet", inner_->deleteSnippet(id));
    }
    Task<void> upsertWord(CustomWord w) override {
        return pass("upsertWord", inner_->upsertWord(std::move(w)));
    }
    Task<std::vector<CustomWord>> allWords() override {
        return pass("allWords", inner_->allWords());
    }
    Task<void> deleteWord(Uuid id) override { return pass("deleteWord", inner_->deleteWord(id)); }
    Task<void> upsertNote(Note n) override {
        return pass("upsertNote", inner_->upsertNote(std::move(n)));
    }
    Task<std::optional<Note>> note(Uuid id) override { return pass("note", inner_->note(id)); }
    Task<std::vector<Note>> allNotes() override { return pass("allNotes", inner_->allNotes()); }
    Task<void> deleteNote(Uuid id) override { return pass("deleteNote", inner_->deleteNote(id)); }
    Task<void> upsertFolder(Folder f) override {
        return pass("upsertFolder", inner_->upsertFolder(std::move(f)));
    }
    Task<std::vector<Folder>> allFolders() override {
        return pass("allFolders", inner_->allFolders());
    }
    Task<void> deleteFolder(Uuid id) override {
        return pass("deleteFolder", inner_->deleteFolder(id));
    }

private:
    struct Failure {
        int times = -1;
        std::string message;
    };
    struct State {
        std::set<std::string> held;
        std::deque<CompletionSource<void>> waiting;
        std::map<std::string, Failure> failures;
        std::vector<std::string> calls;
    };

    template <class T>
    static Task<T> pass(std::string operation, Task<T> work, std::shared_ptr<State> state) {
        state->calls.push_back(operation);
        if (state->held.contains(operation) || state->held.contains("*")) {
            CompletionSource<void> gate;
            state->waiting.push_back(gate);
            co_await gate.completion();
        }
        if (auto failure = state->failures.find(operation); failure != state->failures.end()) {
            if (failure->second.times != 0) {
                if (failure->second.times > 0) {
                    --failure->second.times;
                }
                throw std::runtime_error(failure->second.message);
            }
        }
        co_return co_await std::move(work);
    }
    template <class T>
    Task<T> pass(std::string operation, Task<T> work) {
        return pass(std::move(operation), std::move(work), state_);
    }

    std::shared_ptr<InMemoryDictationStore> inner_;
    std::shared_ptr<State> state_;
};

} // namespace orlune::librarytest
