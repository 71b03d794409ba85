// A take whose save into the library fails (the library is locked elsewhere, as a full disk
// would fail it) is no failed take: it waits in the store, the user is told, and it is written
// by the next save that succeeds or the next retry. The SQLite store is real, on the test's
// manual executor, so every retry is in virtual time.

#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "OrluneData/Sqlite/SqliteError.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "OrluneFeatures/Workspace/TakeStore.hpp"
#include "OrluneFeatures/Workspace/UnsavedTakes.hpp"
#include "tests/OrluneFeatures/Fakes/FaultyDictationStore.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace orlune {
namespace {

Dictation take(double createdAt, std::string text) {
    Dictation d;
    d.id = Uuid::random();
    d.createdAt = Date::fromSecondsSinceReferenceDate(createdAt);
    d.rawText = text;
    d.cleanedText = std::move(text);
    return d;
}

struct Library {
    explicit Library(bool persists = true) {
        SqliteDatabase db = DictationModelContainer::makePersistent(false, folder.path());
        db.setBusyTimeout(std::chrono::milliseconds(0));
        store = std::make_shared<SqliteDictationStore>(std::move(db), executor);
        unsaved = UnsavedTakes::make(
            {.store = store, .transcripts = words, .main = &executor, .persists = persists});
        takes = std::make_shared<TakeStore>(store, unsaved);
    }

    // Saves as a take does; true when the save did not fail the take.
    bool save(const Dictation& d) {
        Handle<void> saving = spawn(executor, takes->saveDictation(d));
        executor.runUntilIdle();
        try {
            saving.get();
            return true;
        } catch (...) {
            return false;
        }
    }
    // What the file holds, read by a connection of its own.
    std::vector<Dictation> onDisk() const {
        ThreadPool pool(1);
        SqliteDictationStore reader(DictationModelContainer::makePersistent(false, folder.path()),
                                    pool);
        return runBlocking(reader.allDictations());
    }
    void lock() {
        other.emplace(DictationModelContainer::makePersistent(false, folder.path()));
        other->execute("BEGIN IMMEDIATE");
    }
    void unlock() {
        other->execute("ROLLBACK");
        other.reset();
    }

    testsupport::TempDirectory folder;
    ManualExecutor executor;
    std::shared_ptr<TakeTranscripts> words = std::make_shared<TakeTranscripts>(folder.path());
    std::shared_ptr<SqliteDictationStore> store;
    std::shared_ptr<UnsavedTakes> unsaved;
    std::shared_ptr<TakeStore> takes;
    std::optional<SqliteDatabase> other;
    int notices = 0;
};

TEST(UnsavedTakesTests, AFailedSaveWaitsAndTheNextSaveOrRetryWritesIt) {
    struct Case {
        const char* name;
        // How the waiting takes get written once the library can be written again.
        bool byALaterTake;
    };
    for (const Case c : {Case{"a later take", true}, Case{"the retry", false}}) {
        SCOPED_TRACE(c.name);
        Library library;
        Subscription watch = library.unsaved->observe(UnsavedTakes::Property::notice,
                                                      [&library] { ++library.notices; });
        const Dictation first = take(1, "first words");
        const Dictation second = take(2, "second words");
        library.words->keep(first.id, "first words");
        library.lock();
        EXPECT_TRUE(library.save(first)) << "the take failed with its save";
        EXPECT_TRUE(library.save(second));
        ASSERT_TRUE(library.unsaved->notice());
        EXPECT_EQ(library.unsaved->notice()->takes, 2u);
        const std::string& reason = library.unsaved->notice()->reason;
        EXPECT_NE(reason.find("database is locked"), std::string::npos) << reason;
        EXPECT_EQ(library.unsaved->notice()->text(),
                  "2 dictations aren\u2019t saved yet (" + reason +
                      "). They are kept and saved as soon as the library can be written.");
        // Seen by the library's reads, the history's included, though not on disk.
        EXPECT_EQ(runUntilIdle(library.executor, library.store->allDictations()).size(), 2u);
        EXPECT_TRUE(library.words->read(first.id))
            << "the words went before the record was written";

        // Still locked at the first retry: it keeps waiting.
        library.executor.advanceBy(UnsavedTakes::kRetryInterval);
        EXPECT_TRUE(library.unsaved->notice());
        library.unlock();
        const Dictation third = take(3, "third words");
        if (c.byALaterTake) {
            EXPECT_TRUE(library.save(third));
        } else {
            library.executor.advanceBy(UnsavedTakes::kRetryInterval);
        }
        EXPECT_FALSE(library.unsaved->notice());
        EXPECT_FALSE(library.words->read(first.id));
        const std::vector<Dictation> written = library.onDisk();
        EXPECT_EQ(written.size(), c.byALaterTake ? 3u : 2u);
        // Nothing retries once nothing waits.
        EXPECT_FALSE(library.executor.nextTimer());
    }
}

// A failure the store does not keep is the take's: it fails as before, and nobody is told it
// waits. A library that keeps nothing this session (read-only) keeps the take in memory
// without retries or a notice, since its banner says so already.
TEST(UnsavedTakesTests, OnlyWhatTheStoreKeepsWaits) {
    {
        ManualExecutor executor;
        auto faulty = std::make_shared<testsupport::FaultyDictationStore>(executor);
        faulty->saveError = std::make_exception_ptr(std::runtime_error("refused"));
        auto unsaved = UnsavedTakes::make({.store = faulty, .main = &executor});
        TakeStore takes(faulty, unsaved);
        Handle<void> saving = spawn(executor, takes.saveDictation(take(1, "words")));
        executor.runUntilIdle();
        EXPECT_THROW(saving.get(), std::runtime_error);
        EXPECT_FALSE(unsaved->notice());
    }
    Library readOnly(false);
    readOnly.lock();
    EXPECT_TRUE(readOnly.save(take(1, "kept in memory")));
    EXPECT_FALSE(readOnly.unsaved->notice());
    EXPECT_FALSE(readOnly.executor.nextTimer());
    readOnly.unlock();
}

} // namespace
} // namespace orlune
