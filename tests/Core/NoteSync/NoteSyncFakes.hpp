/*
 * Stands in for the note store, the journal store, the remote backend and the clock with in-memory
 * versions that a test can script, fail, stall and count, and joins them to a NoteSyncEngine. A
 * test seeds the fakes or sets their switches, makes a call through the fixture, then reads the
 * maps, counters and recorded arguments directly. The fixture keeps shared pointers to the same
 * fakes it gives the engine, so a change made between calls is what the engine meets next. A gate
 * or failure switch has to be in place before the call reaches it.
 */
#pragma once

#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/NoteSync/NoteSyncBackend.hpp"
#include "Core/NoteSync/NoteSyncEngine.hpp"
#include "Core/NoteSync/NoteSyncJournalStoring.hpp"
#include "Core/Services/DateProviding.hpp"
#include "Core/Services/DictationStore.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune::notesynctest {

using Bytes = std::vector<std::uint8_t>;

inline Date at(double seconds) {
    return Date::fromSecondsSinceReferenceDate(seconds);
}

// The id is random, so two notes with equal text are still different notes, and a test must keep
// the returned value to refer to it again. Creation is fixed at 10 seconds and the update defaults
// to 100; pass another value to make one edit older or newer than another.
inline Note note(std::string title, std::string body = "body", double updated = 100) {
    Note n;
    n.id = Uuid::random();
    n.title = std::move(title);
    n.body = std::move(body);
    n.createdAt = at(10);
    n.updatedAt = at(updated);
    return n;
}

struct StoreFailure : std::runtime_error {
    StoreFailure()
        : std::runtime_error("store failure") {}
};

// A note-only library; each failure switch makes the matching operation throw StoreFailure. A
// set gate holds the next note save until the test opens it.
class FakeNoteStore final : public DictationStore {
public:
    std::map<Uuid, Note> notes;
    bool failAllNotes = false;
    bool failSave = false;
    bool failDelete = false;
    // This and noteReads count attempts, since they rise before the failure check; saves and
    // deletes rise only after it, so they count successes.
    int allNotesCalls = 0;
    int noteReads = 0;
    int saves = 0;
    // With writesTogether, writeNotes is one step (as a transaction is) and counted.
    bool writesTogether = false;
    // One entry per successful combined write, holding its number of upserts and deletions: two
    // upserts and one deletion in one call add a single 3. These writes leave saves and deletes
    // unchanged.
    std::vector<std::size_t> batches;
    int deletes = 0;
    std::optional<CompletionSource<void>> saveGate;

    // Seeds a note past the engine, the gate, the failure switches and the counters, so nothing is
    // recorded as a local change.
    void put(const Note& n) { notes[n.id] = n; }

    // Everything that is not a note is dropped on write and reads back empty.
    Task<void> saveDictation(Dictation) override { co_return; }
    Task<std::vector<Dictation>> allDictations() override { co_return {}; }
    Task<void> deleteDictation(Uuid) override { co_return; }
    Task<void> upsertSnippet(Snippet) override { co_return; }
    Task<std::vector<Snippet>> allSnippets() override { co_return {}; }
    Task<void> deleteSnippet(Uuid) override { co_return; }
    Task<void> upsertWord(CustomWord) override { co_return; }
    Task<std::vector<CustomWord>> allWords() override { co_return {}; }
    Task<void> deleteWord(Uuid) override { co_return; }
    Task<void> upsertFolder(Folder) override { co_return; }
    Task<std::vector<Folder>> allFolders() override { co_return {}; }
    Task<void> deleteFolder(Uuid) override { co_return; }

    Task<void> upsertNote(Note n) override {
        if (saveGate) {
            auto gate = std::move(*saveGate);
            // Moving from an optional leaves it engaged, so without the reset the next save would
            // wait on a moved-from gate. Clearing it before the wait also lets other saves through
            // while this one is held.
            saveGate.reset();
            co_await gate.completion();
        }
        // Checked after the gate, so a test can decide the outcome while the save is held.
        if (failSave) {
            throw StoreFailure();
        }
        ++saves;
        notes[n.id] = n;
    }
    Task<std::vector<Note>> allNotes() override {
        ++allNotesCalls;
        if (failAllNotes) {
            throw StoreFailure();
        }
        // Notes come out in id order, as the map keeps them, not in the order they were saved.
        std::vector<Note> out;
        for (const auto& [id, n] : notes) {
            out.push_back(n);
        }
        co_return out;
    }
    bool writesNotesTogether() const override { return writesTogether; }
    Task<void> writeNotes(std::vector<NoteWrite> writes) override {
        if (!writesTogether) {
            co_await DictationStore::writeNotes(std::move(writes));
            co_return;
        }
        // Checked before the loop, so a failed batch changes no note at all. Deletions inside a
        // batch answer to this switch too, not to failDelete.
        if (failSave) {
            throw StoreFailure();
        }
        batches.push_back(writes.size());
        for (NoteWrite& w : writes) {
            // A write without a note is a deletion of its id; erasing an absent id does nothing.
            if (w.note) {
                notes[w.id] = std::move(*w.note);
            } else {
                notes.erase(w.id);
            }
        }
    }
    // Fails with the list: reading one note fails where reading them all does.
    Task<std::optional<Note>> note(Uuid id) override {
        ++noteReads;
        if (failAllNotes) {
            throw StoreFailure();
        }
        const auto it = notes.find(id);
        co_return it == notes.end() ? std::nullopt : std::optional<Note>(it->second);
    }
    Task<void> deleteNote(Uuid id) override {
        if (failDelete) {
            throw StoreFailure();
        }
        // Counts the call even when the id was not stored.
        ++deletes;
        notes.erase(id);
        co_return;
    }
};

struct JournalFailure : std::runtime_error {
    JournalFailure()
        : std::runtime_error("journal failure") {}
};

// Keeps the journal as its JSON text, so a save is a real snapshot.
class MemoryJournalStore final : public NoteSyncJournalStoring {
public:
    std::optional<std::string> text;
    bool failLoad = false;
    bool failSave = false;
    int loads = 0;
    // Both kinds of write; wholeSaves counts the ones that wrote the journal whole.
    int saves = 0;
    int wholeSaves = 0;
    // Holds the next load until the test opens it.
    std::optional<CompletionSource<void>> loadGate;

    // Lets a test inspect the journal without touching the load counter, gate or failure switch.
    // Before the first save there is no text, and the result is a default journal.
    NoteSyncJournal stored() const {
        return text ? decodeJsonText<NoteSyncJournal>(*text) : NoteSyncJournal();
    }

    Task<NoteSyncJournal> load() override {
        // Counted on arrival, so a load held at the gate already shows. The text is decoded only
        // after the gate opens, so the load returns whatever is stored by then.
        ++loads;
        if (loadGate) {
            auto gate = std::move(*loadGate);
            loadGate.reset();
            co_await gate.completion();
        }
        if (failLoad) {
            throw JournalFailure();
        }
        co_return stored();
    }
    Task<void> save(NoteSyncJournal journal) override {
        if (failSave) {
            throw JournalFailure();
        }
        ++saves;
        ++wholeSaves;
        text = encodeJsonText(journal);
        co_return;
    }
    Task<void> update(NoteSyncJournal::Update update) override {
        if (failSave) {
            throw JournalFailure();
        }
        ++saves;
        // Decodes, applies and encodes again, so an update passes through the same JSON form as a
        // whole save. With nothing stored yet, it applies to a default journal.
        NoteSyncJournal journal = stored();
        journal.apply(update);
        text = encodeJsonText(journal);
        co_return;
    }
};

// A backend whose answers the test scripts. By default the feed is empty and every pushed
// change is accepted with version "v:" + its revision. A set gate holds the next fetch.
class ScriptedBackend final : public NoteSyncBackend {
public:
    std::string scope = "scope-A";
    std::optional<NoteSyncError> scopeError;
    std::function<RemoteNoteChanges(const std::optional<Bytes>&)> onFetch;
    std::function<std::vector<NoteSyncPushResult>(const std::vector<PendingNoteChange>&)> onPush;
    // The answer to asking again for notes kept aside; nothing by default.
    std::function<RemoteNoteChanges(const std::vector<Uuid>&)> onFetchNotes;
    std::vector<std::optional<Bytes>> fetches;
    std::vector<std::vector<Uuid>> noteFetches;
    std::vector<std::vector<PendingNoteChange>> pushes;
    int scopeCalls = 0;
    std::optional<CompletionSource<void>> fetchGate;

    // Gives one result per change, in batch order. It is static and public so that an onPush
    // script can accept some changes this way and answer the rest itself.
    static std::vector<NoteSyncPushResult> acceptAll(const std::vector<PendingNoteChange>& batch) {
        std::vector<NoteSyncPushResult> out;
        for (const auto& c : batch) {
            out.push_back(NoteSyncPushResult::accepted(c.noteID, "v:" + c.revision.uuidString()));
        }
        return out;
    }

    Task<std::string> accountScope() override {
        ++scopeCalls;
        if (scopeError) {
            throw *scopeError;
        }
        co_return scope;
    }
    Task<RemoteNoteChanges> fetchChanges(std::optional<Bytes> cursor) override {
        // Recorded before the gate, so a test can see the cursor of a fetch that is still held. An
        // empty entry means the fetch came without a cursor.
        fetches.push_back(cursor);
        if (fetchGate) {
            auto gate = std::move(*fetchGate);
            fetchGate.reset();
            co_await gate.completion();
        }
        if (!onFetch) {
            co_return RemoteNoteChanges{};
        }
        // The script runs after the gate opens, so its answer can reflect changes made during the
        // wait.
        co_return onFetch(cursor);
    }
    Task<std::vector<NoteSyncPushResult>> push(std::vector<PendingNoteChange> changes) override {
        pushes.push_back(changes);
        if (onPush) {
            co_return onPush(changes);
        }
        co_return acceptAll(changes);
    }
    Task<RemoteNoteChanges> fetchNotes(std::vector<Uuid> ids) override {
        noteFetches.push_back(ids);
        if (!onFetchNotes) {
            co_return RemoteNoteChanges{};
        }
        co_return onFetchNotes(ids);
    }
};

class FixedClock final : public DateProviding {
public:
    // Time stands still until a test assigns a new value. The start of 5000 is later than the
    // default note times of 10 and 100.
    Date value = at(5000);
    Date now() const override { return value; }
};

// One engine over the fakes, driven on a manual executor.
struct EngineFixture {
    // Declared before the engine, so it is built earlier and destroyed later than the fixture's
    // hold on the engine.
    ManualExecutor executor;
    std::shared_ptr<FakeNoteStore> store = std::make_shared<FakeNoteStore>();
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    std::shared_ptr<MemoryJournalStore> journal = std::make_shared<MemoryJournalStore>();
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>();
    std::shared_ptr<NoteSyncEngine> engine;

    explicit EngineFixture(NoteSyncEngine::Limits limits = {10, 10}) { rebuild(limits); }

    // Swaps in a new engine over the same store, backend, journal and clock. Calling it mid-test
    // acts like a restart: the new engine has only what the fakes kept, such as the journal text.
    void rebuild(NoteSyncEngine::Limits limits) {
        engine = std::make_shared<NoteSyncEngine>(store, backend, journal, clock, limits, executor);
    }

    template <class T>
    T run(Task<T> task) {
        return runUntilIdle(executor, std::move(task));
    }

    NoteSyncStatus enable(bool claim = true) { return run(engine->enable(claim)); }
    NoteSyncOutcome sync() { return run(engine->sync()); }
    NoteSyncStatus status() { return run(engine->status()); }

    // Saves through the engine as the sync-recording store does.
    void save(const Note& n) {
        // Read straight from the map, so noteReads stays put and failAllNotes has no effect. It
        // stays empty for a note that is new to the store.
        std::optional<Note> previous;
        if (const auto it = store->notes.find(n.id); it != store->notes.end()) {
            previous = it->second;
        }
        auto s = store;
        // The write is handed over as a callable for the engine to run. It captures the store
        // pointer and the note by value, so it does not depend on this function's locals.
        run(engine->recordChange(n, previous, [s, n] { return s->upsertNote(n); }));
    }
    void remove(Uuid id) {
        auto s = store;
        run(engine->recordDeletion(id, [s, id] { return s->deleteNote(id); }));
    }
};

} // namespace orlune::notesynctest
