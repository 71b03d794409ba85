#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Strand.hpp"
#include "Core/Async/Task.hpp"
#include "Core/NoteSync/NoteMutationRecording.hpp"
#include "Core/NoteSync/NoteSyncBackend.hpp"
#include "Core/NoteSync/NoteSyncJournal.hpp"
#include "Core/NoteSync/NoteSyncJournalStoring.hpp"
#include "Core/NoteSync/NoteSyncing.hpp"
#include "Core/Services/DateProviding.hpp"
#include "Core/Services/DictationStore.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace orlune {

// The local-first note sync engine. Every local note change is journalled before its store
// write; a run first finds what was written to the library without the journal (by the digest
// the journal keeps of each note as synced), pulls the server's changes page by page, merges
// them by NoteSyncMerge's rules, then pushes the pending changes in batches. A run completes only
// when every local change is on the server. Operations run one at a time on a strand over the
// given executor and interleave only where they wait (on the store, the backend or the journal
// store), as an actor's do. Another process may keep its own engine on the same journal and
// library (the application records while the sync tool runs): every change of the journal is
// made while the journal store holds it against the other writers, starting from what they
// stored. Hold it in a std::shared_ptr.
//
//     auto engine = std::make_shared<NoteSyncEngine>(store, backend, journalStore, clock,
//                                                    NoteSyncEngine::Limits{50, 20}, executor);
//     co_await engine->enable(true);
//     NoteSyncOutcome outcome = co_await engine->sync();
class NoteSyncEngine final : public NoteSyncing,
                             public NoteMutationRecording,
                             public std::enable_shared_from_this<NoteSyncEngine> {
public:
    // Bounds of one run; each is raised to at least 1.
    struct Limits {
        // Most pending changes sent in one push.
        int batchSize = 1;
        // Most change-feed pages read by one pull, and most push rounds of one run.
        int maxRounds = 1;
    };

    // `executor` outlives the engine and its operations. Reads nothing yet.
    NoteSyncEngine(std::shared_ptr<DictationStore> store, std::shared_ptr<NoteSyncBackend> backend,
                   std::shared_ptr<NoteSyncJournalStoring> journalStore,
                   std::shared_ptr<const DateProviding> clock, Limits limits, Executor& executor);

    int batchSize() const { return batchSize_; }
    int maxRounds() const { return maxRounds_; }

    Task<NoteSyncStatus> status() override;
    Task<NoteSyncStatus> enable(bool claimingUnscopedChanges) override;
    Task<void> disable() override;
    Task<NoteSyncOutcome> sync() override;

    Task<void> recordChange(Note note, std::optional<Note> previous,
                            StoreOperation operation) override;
    Task<void> recordDeletion(Uuid id, StoreOperation operation) override;

private:
    using Self = std::shared_ptr<NoteSyncEngine>;
    using NotesByID = std::unordered_map<Uuid, Note>;
    using Tracked = std::unordered_map<Uuid, Uuid>;
    using Unverified = std::vector<std::pair<Uuid, std::string>>;

    // The journal store held for one change of the journal (beginChange), released when it goes.
    class JournalChange {
    public:
        explicit JournalChange(std::shared_ptr<NoteSyncJournalStoring> store)
            : store_(std::move(store)) {}
        JournalChange(JournalChange&& other) noexcept
            : store_(std::move(other.store_)) {}
        JournalChange& operator=(JournalChange&&) = delete;
        ~JournalChange() {
            if (store_) {
                store_->endChange();
            }
        }

    private:
        std::shared_ptr<NoteSyncJournalStoring> store_;
    };

    static Task<NoteSyncStatus> statusOnStrand(Self self);
    static Task<NoteSyncStatus> enableOnStrand(Self self, bool claim);
    static Task<void> disableOnStrand(Self self);
    static Task<NoteSyncOutcome> syncOnStrand(Self self);
    static Task<void> recordOnStrand(Self self, Uuid id, std::optional<Note> note,
                                     std::optional<Note> previous, StoreOperation operation);

    // The journal, loaded first when it has not been; a failed load leaves it as it is.
    static Task<void> loadJournal(Self self);
    // Holds the journal store and takes in what another process stored since (this engine's
    // unsaved changes kept over it). A store that cannot be held is not: the change goes ahead.
    static Task<JournalChange> beginJournalChange(Self self);
    // Saves when the journal was loaded; a failure only sets needsFlush.
    static Task<void> applySaveRule(Self self);
    // The journal whole, or only what changed; false when the journal store failed.
    static Task<bool> saveWhole(Self self);
    static Task<bool> saveUpdate(Self self);
    static Task<void> flushIfNeeded(Self self);
    static Task<NoteSyncStatus> currentStatus(Self self);
    static Task<std::vector<Note>> notesOrEmpty(Self self);
    // How many changes wait to be pushed in `scope`; reads the pending notes by id.
    static Task<int> pendingCount(Self self, std::string scope);
    // The same with the changes a run would find written without the journal; lists the library.
    static Task<int> pendingCountWithUnjournaled(Self self, std::string scope);
    // The library's copies of these notes, read one at a time.
    static Task<NotesByID> localNotes(Self self, std::vector<Uuid> ids);
    static constexpr std::size_t kMostNotesReadByID = 256;
    void finishRun(std::optional<Date> syncedAt, std::optional<NoteSyncError> failure);

    // The run.
    static Task<NoteSyncOutcome> runSteps(Self self, std::string scope);
    // Records as local edits what was written to the library without the journal; yields the
    // notes acknowledged before digests were kept, to be checked against the server.
    static Task<Unverified> findUnjournaledChanges(Self self, std::string scope);
    static Task<void> pull(Self self, std::string scope, NoteSyncTally& tally);
    // Asks the server for the notes of `unverified` that still are (batchSize at a time, at most
    // maxRounds requests) and merges them, a note whose text differs from the server's as an
    // edit: one the server never changed since is pushed, one it did meets the conflict rules.
    // A note the server has no readable record of takes the digest of what the library holds.
    static Task<void> verifyUnverified(Self self, std::string scope, Unverified unverified,
                                       NoteSyncTally& tally);
    // Merges a page of records (the feed's or the records asked for again), and keeps aside
    // the ones that cannot be read.
    static Task<void> mergePage(Self self, const RemoteNoteChanges& page, std::string scope,
                                NoteSyncTally& tally);
    // Asks again for the notes kept aside as unreadable (batchSize at a time, at most maxRounds
    // requests): the ones now readable are merged, the ones gone are forgotten.
    static Task<void> retryUnreadable(Self self, std::string scope, NoteSyncTally& tally);
    // `refusal` gets the reason of the first change the server refused.
    static Task<void> push(Self self, std::string scope, NoteSyncTally& tally,
                           std::optional<std::string>& refusal);
    Tracked trackedRevisions(const std::vector<Uuid>& ids, const std::string& scope) const;
    static NoteSyncError syncError(std::exception_ptr error);

    // The store writes of a page's merges, made in one transaction once the whole page is
    // merged (where the store writes several notes at once); what follows each write (the
    // journal, the tally) runs after it.
    struct PageWrites {
        std::vector<DictationStore::NoteWrite> writes;
        std::vector<std::function<void()>> then;
        // Left out when the note changed locally since the page was read.
        std::vector<bool> guarded;
    };
    // Writes now and runs `then`, or, with a batch, adds both to it.
    static Task<void> storeWrite(Self self, PageWrites* batch, DictationStore::NoteWrite write,
                                 std::function<void()> then, bool guarded);
    static Task<void> writePage(Self self, PageWrites batch, std::string scope,
                                const Tracked& tracked);

    // The merge step for one server record, its store writes into `batch` when there is one.
    // False, with the refusal logged and counted, for a record older than the version this
    // machine acknowledged: it changes nothing.
    static Task<bool> merge(Self self, RemoteNoteRecord record, std::string scope,
                            NotesByID& localNotes, const Tracked& tracked, NoteSyncTally& tally,
                            PageWrites* batch);
    bool isUnchanged(Uuid id, const std::string& scope, const Tracked& tracked) const;
    static Task<void> preserveConflictCopy(Self self, Note copy, NotesByID& localNotes,
                                           NoteSyncTally& tally, PageWrites* batch);

    const std::shared_ptr<DictationStore> store_;
    const std::shared_ptr<NoteSyncBackend> backend_;
    const std::shared_ptr<NoteSyncJournalStoring> journalStore_;
    const std::shared_ptr<const DateProviding> clock_;
    const int batchSize_;
    const int maxRounds_;
    Strand strand_;

    // Touched on the strand only.
    NoteSyncJournal journal_;
    bool loaded_ = false;
    bool needsFlush_ = false;
    bool running_ = false;
    std::optional<Date> lastSyncedAt_;
    std::optional<NoteSyncError> lastFailure_;
};

} // namespace orlune
