/*
 * Plays one scripted session of typing, dictating, pinning, deleting and restoring notes against a
 * SQLite store in a temporary folder, then opens that folder with a second store and checks what
 * it reads. The editor passes its saves to the model and the model to the store, all on one manual
 * executor, so the test has to run it for work to progress. The first store, the model and the
 * editor live in an inner scope, which leaves the final checks nothing but the file to rest on.
 */
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "OrluneFeatures/Library/NoteDraftEditor.hpp"
#include "OrluneFeatures/Library/NotesViewModel.hpp"
#include "tests/OrluneFeatures/Fakes/LibraryFakes.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace orlune {
namespace {

using namespace librarytest;
using namespace std::chrono_literals;

// The notes model and its editor over the real SQLite library file: what they write is what a
// new connection reads back.
TEST(NotesOverSqlite, EditsTakesPinsDeletesAndUndoPersistInTheLibraryFile) {
    // Declared first and so destroyed last, after both stores that use the folder.
    testsupport::TempDirectory folder("orlune-notes-sqlite");
    ManualExecutor executor;
    auto clock = std::make_shared<FixedClock>();
    auto audio = std::make_shared<RecordingAudioStore>();
    {
        auto store = std::make_shared<SqliteDictationStore>(
            DictationModelContainer::makePersistent(false, folder.path()), executor);
        auto notes = std::make_shared<NotesViewModel>(store, audio, clock, executor);
        run(executor, notes->load());

        const Note fresh = notes->newNote("");
        const auto editor =
            std::make_shared<NoteDraftEditor>(fresh, notes, Duration::milliseconds(500), executor);
        editor->setTitle("Groceries");
        editor->setBody("milk");
        executor.advanceBy(500ms);
        ASSERT_EQ(notes->notes().size(), 1u);

        const RecordedAudio take =
            RecordedAudio::fromSeconds(Uuid::random().uuidString() + ".m4a", 1.5);
        editor->appendDictation("eggs", take, std::optional<std::string>("eggs"));
        // No time has to pass here, because a take is saved without the debounce.
        executor.runUntilIdle();
        run(executor, notes->togglePin(notes->notes().front()));

        const Note other = notes->newNote("Temp");
        run(executor, notes->update(other, "Temp", "to delete"));
        // The search ignores case and matches only the "Temp" note, so the front element is the
        // one to delete.
        run(executor,
            notes->delete_(notes->visibleNotes(LibraryFolderFilter::all(), "temp").front()));
        ASSERT_TRUE(notes->lastDeleted());
        run(executor, notes->undoDelete());
        // The undo put the note back, so it is looked up again by id and deleted for good; one
        // note is left for the reopened store.
        run(executor,
            notes->delete_(*std::find_if(notes->notes().begin(), notes->notes().end(),
                                         [&](const Note& n) { return n.id == other.id; })));
        executor.runUntilIdle();
    }
    auto reopened = std::make_shared<SqliteDictationStore>(
        DictationModelContainer::makePersistent(false, folder.path()), executor);
    const std::vector<Note> stored = run(executor, reopened->allNotes());
    ASSERT_EQ(stored.size(), 1u);
    const Note& kept = stored.front();
    EXPECT_EQ(kept.title, "Groceries");
    EXPECT_EQ(kept.body, "milk\n\neggs");
    // The typed "milk" opens the raw text too, because the take is added to the body as it stood.
    EXPECT_EQ(kept.rawBody, "milk\n\neggs");
    EXPECT_TRUE(kept.pinned);
    ASSERT_TRUE(kept.audio);
    EXPECT_EQ(kept.audio->durationSeconds(), 1.5);
    EXPECT_TRUE(audio->removed.empty()) << "no recording was dropped";
}

} // namespace
} // namespace orlune
