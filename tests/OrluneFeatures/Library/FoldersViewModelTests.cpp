#include "OrluneFeatures/Library/FoldersViewModel.hpp"
#include "tests/OrluneFeatures/Fakes/LibraryFixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace librarytest;

class FoldersTest : public LibraryTest {
protected:
    std::shared_ptr<FoldersViewModel> model =
        std::make_shared<FoldersViewModel>(store, clock, executor);

    Folder folder(std::string name, std::int64_t sortIndex) {
        Folder f{Uuid::random(), std::move(name), clock->now(), sortIndex};
        seed(store->inner().upsertFolder(f));
        return f;
    }
    Dictation dictationIn(const Folder& f) {
        Dictation d;
        d.id = Uuid::random();
        d.rawText = "take";
        d.folderID = f.id;
        seed(store->inner().saveDictation(d));
        return d;
    }
    Note noteIn(const Folder& f) {
        Note n;
        n.id = Uuid::random();
        n.body = "body";
        n.folderID = f.id;
        seed(store->inner().upsertNote(n));
        return n;
    }
    std::vector<Folder> stored() { return await(store->inner().allFolders()); }
    template <class Record>
    static std::optional<Record> byID(const std::vector<Record>& records, const Uuid& id) {
        for (const Record& r : records) {
            if (r.id == id) {
                return r;
            }
        }
        return std::nullopt;
    }
};

TEST_F(FoldersTest, ANewFolderIsTrimmedAndGoesAfterTheHighestSortIndex) {
    const std::optional<Folder> first = await(model->create("  Trips  "));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "Trips");
    EXPECT_EQ(first->sortIndex, 0);
    EXPECT_EQ(first->createdAt, clock->now());
    EXPECT_EQ(model->folders(), std::vector<Folder>{*first});

    folder("Gap", 3);
    await(model->load());
    EXPECT_EQ(await(model->create("Work"))->sortIndex, 4);
}

TEST_F(FoldersTest, BlankAndDuplicateNamesAreRefused) {
    folder("Trips", 0);
    await(model->load());
    store->forgetCalls();
    EXPECT_EQ(await(model->create(" \n ")), std::nullopt);
    EXPECT_EQ(model->lastErrorMessage(), std::nullopt) << "a blank name says nothing";
    EXPECT_TRUE(store->calls().empty());

    EXPECT_EQ(await(model->create("trips")), std::nullopt);
    EXPECT_EQ(model->lastErrorMessage(), "A folder with that name already exists");
    EXPECT_EQ(store->count("upsertFolder"), 0u);
}

TEST_F(FoldersTest, TwoQuickCreatesOfOneNameGiveOneFolder) {
    Handle<std::optional<Folder>> first = start(model->create("Trips"));
    Handle<std::optional<Folder>> second = start(model->create("TRIPS "));
    idle();
    EXPECT_TRUE(first.get().has_value());
    EXPECT_EQ(second.get(), std::nullopt);
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(model->lastErrorMessage(), "A folder with that name already exists");
}

TEST_F(FoldersTest, TwoQuickCreatesGetDistinctSortIndexes) {
    Handle<std::optional<Folder>> first = start(model->create("A"));
    Handle<std::optional<Folder>> second = start(model->create("B"));
    idle();
    EXPECT_EQ(first.get()->sortIndex, 0);
    EXPECT_EQ(second.get()->sortIndex, 1);
}

TEST_F(FoldersTest, RenameLeavesTheFolderItselfOutOfTheDuplicateTest) {
    const Folder trips = folder("Trips", 0);
    folder("work", 1);
    await(model->load());
    await(model->rename(trips, "TRIPS"));
    EXPECT_EQ(byID(stored(), trips.id)->name, "TRIPS");
    EXPECT_EQ(byID(stored(), trips.id)->sortIndex, 0);

    await(model->rename(trips, " Work "));
    EXPECT_EQ(model->lastErrorMessage(), "A folder with that name already exists");
    EXPECT_EQ(byID(stored(), trips.id)->name, "TRIPS");
}

TEST_F(FoldersTest, UndoOfADeleteRefilesWhatWasInTheFolder) {
    const Folder trips = folder("Trips", 2);
    const Dictation d1 = dictationIn(trips);
    const Dictation d2 = dictationIn(trips);
    const Note n = noteIn(trips);
    await(model->load());

    await(model->delete_(trips));
    ASSERT_TRUE(model->lastDeleted());
    EXPECT_EQ(model->lastDeleted()->folder, trips);
    EXPECT_EQ(model->lastDeleted()->dictations.size(), 2u);
    EXPECT_EQ(model->lastDeleted()->notes, std::vector<Note>{n});
    EXPECT_TRUE(model->folders().empty());
    EXPECT_EQ(byID(await(store->inner().allDictations()), d1.id)->folderID, std::nullopt)
        << "the store unfiles what was in the folder";

    await(model->undoDelete());
    EXPECT_EQ(model->lastDeleted(), std::nullopt);
    EXPECT_EQ(stored(), std::vector<Folder>{trips});
    const auto dictations = await(store->inner().allDictations());
    EXPECT_EQ(byID(dictations, d1.id)->folderID, trips.id);
    EXPECT_EQ(byID(dictations, d2.id)->folderID, trips.id);
    EXPECT_EQ(byID(await(store->inner().allNotes()), n.id)->folderID, trips.id);
    EXPECT_EQ(model->lastErrorMessage(), std::nullopt);
}

TEST_F(FoldersTest, UndoRefilesByIdWithoutOverwritingOrRevivingWhatChangedSince) {
    const Folder trips = folder("Trips", 0);
    const Folder other = folder("Other", 1);
    const Dictation edited = dictationIn(trips);
    const Dictation deleted = dictationIn(trips);
    const Dictation moved = dictationIn(trips);
    await(model->load());
    await(model->delete_(trips));

    // Meanwhile, elsewhere in the application:
    Dictation changed = *byID(await(store->inner().allDictations()), edited.id);
    changed.pinned = true;
    changed.title = "Renamed";
    seed(store->inner().saveDictation(changed));
    seed(store->inner().deleteDictation(deleted.id));
    Dictation refiled = *byID(await(store->inner().allDictations()), moved.id);
    refiled.folderID = other.id;
    seed(store->inner().saveDictation(refiled));

    await(model->undoDelete());
    const auto dictations = await(store->inner().allDictations());
    ASSERT_EQ(dictations.size(), 2u) << "the deleted dictation stays deleted";
    const Dictation back = *byID(dictations, edited.id);
    EXPECT_EQ(back.folderID, trips.id);
    EXPECT_TRUE(back.pinned) << "the edits made since are kept";
    EXPECT_EQ(back.title, "Renamed");
    EXPECT_EQ(byID(dictations, moved.id)->folderID, other.id)
        << "a dictation filed elsewhere since stays there";
}

TEST_F(FoldersTest, AnUndoThatCannotRefileBecauseTheListingFailedSaysSo) {
    const Folder trips = folder("Trips", 0);
    const Dictation d = dictationIn(trips);
    await(model->load());
    store->fail("allDictations", 1);
    await(model->delete_(trips));
    ASSERT_TRUE(model->lastDeleted());
    EXPECT_FALSE(model->lastDeleted()->itemsListed);
    EXPECT_EQ(model->lastErrorMessage(), std::nullopt) << "the delete itself succeeded";

    await(model->undoDelete());
    EXPECT_EQ(stored(), std::vector<Folder>{trips}) << "the folder is back";
    EXPECT_EQ(byID(await(store->inner().allDictations()), d.id)->folderID, std::nullopt);
    EXPECT_EQ(model->lastErrorMessage(), "Couldn\u2019t save folder")
        << "not shown as a successful undo";
    EXPECT_TRUE(logs.contains("Folders", "undo delete folder failed: the folder's items could not "
                                         "be listed when it was deleted, so they were not filed "
                                         "into it again"));
}

TEST_F(FoldersTest, AFailedDeleteLeavesNothingToUndoAndAFailedSaveClearsOnTheNextSuccess) {
    const Folder trips = folder("Trips", 0);
    await(model->load());
    store->fail("deleteFolder", 1);
    await(model->delete_(trips));
    EXPECT_EQ(model->lastDeleted(), std::nullopt);
    EXPECT_EQ(model->lastErrorMessage(), "Couldn\u2019t save folder");
    EXPECT_TRUE(logs.contains("Folders", "delete folder failed: disk I/O error"));

    store->fail("upsertFolder", 1);
    EXPECT_EQ(await(model->create("Work")), std::nullopt) << "a folder that was not saved";
    EXPECT_TRUE(logs.contains("Folders", "create folder failed: disk I/O error"));
    EXPECT_TRUE(await(model->create("Work")).has_value());
    EXPECT_EQ(model->lastErrorMessage(), std::nullopt);
}

TEST_F(FoldersTest, UndoWithNothingRecordedDoesNothingAndAStaleKeyClearsNothing) {
    const Folder a = folder("A", 0);
    const Folder b = folder("B", 1);
    await(model->load());
    store->forgetCalls();
    await(model->undoDelete());
    EXPECT_TRUE(store->calls().empty());

    await(model->delete_(a));
    const DeletionKey first = *model->lastDeletedKey();
    await(model->delete_(b));
    model->clearLastDeleted(first);
    EXPECT_EQ(model->lastDeleted()->folder, b);
    model->clearLastDeleted(*model->lastDeletedKey());
    await(model->undoDelete());
    EXPECT_TRUE(stored().empty());
}

} // namespace
} // namespace orlune
