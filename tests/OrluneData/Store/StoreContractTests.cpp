// The DictationStore contract, run against both stores.
#include "Core/Async/ThreadPool.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/InMemoryDictationStore.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "tests/OrluneData/Store/StoreTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace orlune {
namespace {

using namespace storetest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

struct InMemoryStoreMaker {
    std::shared_ptr<DictationStore> make() { return std::make_shared<InMemoryDictationStore>(); }
};

// The SQLite store on a real file, its operations on a worker thread.
struct SqliteFileStoreMaker {
    TempDirectory directory;
    ThreadPool pool{1};
    std::shared_ptr<DictationStore> make() {
        return std::make_shared<SqliteDictationStore>(
            DictationModelContainer::makePersistent(false, directory.path()), pool);
    }
};

template <class Maker>
class StoreContractTests : public ::testing::Test {
protected:
    Maker maker;
    std::shared_ptr<DictationStore> storePointer = maker.make();
};

using Stores = ::testing::Types<InMemoryStoreMaker, SqliteFileStoreMaker>;
TYPED_TEST_SUITE(StoreContractTests, Stores);

template <class Record>
std::vector<std::string> terms(const std::vector<Record>& words) {
    std::vector<std::string> out;
    for (const auto& w : words) {
        out.push_back(w.term);
    }
    return out;
}

TYPED_TEST(StoreContractTests, NewStoreListsNothing) {
    auto& store = *this->storePointer;
    EXPECT_THAT(await(store.allDictations()), IsEmpty());
    EXPECT_THAT(await(store.allSnippets()), IsEmpty());
    EXPECT_THAT(await(store.allWords()), IsEmpty());
    EXPECT_THAT(await(store.allNotes()), IsEmpty());
    EXPECT_THAT(await(store.allFolders()), IsEmpty());
}

TYPED_TEST(StoreContractTests, ListsComeInTheirOrders) {
    auto& store = *this->storePointer;
    const Dictation ten = dictation(at(36000));
    const Dictation eleven = dictation(at(39600));
    await(store.saveDictation(ten));
    await(store.saveDictation(eleven));
    EXPECT_THAT(await(store.allDictations()), ElementsAre(eleven, ten));

    const Note noteTen = note(at(36000));
    const Note noteEleven = note(at(39600));
    await(store.upsertNote(noteTen));
    await(store.upsertNote(noteEleven));
    EXPECT_THAT(await(store.allNotes()), ElementsAre(noteEleven, noteTen));

    const DefaultLocale english("en_US");
    for (const char* term : {"cherry", "apple", "Banana"}) {
        await(store.upsertWord(word(term)));
    }
    EXPECT_THAT(terms(await(store.allWords())), ElementsAre("apple", "Banana", "cherry"));

    const Snippet b = snippet("/b");
    const Snippet a = snippet("/a");
    await(store.upsertSnippet(b));
    await(store.upsertSnippet(a));
    EXPECT_THAT(await(store.allSnippets()), ElementsAre(a, b));

    const Folder two = folder(2, at(10));
    const Folder zero = folder(0, at(10));
    const Folder oneNewer = folder(1, at(20));
    const Folder oneOlder = folder(1, at(5));
    const Folder minusOne = folder(-1, at(30));
    for (const Folder& f : {two, zero, oneNewer, oneOlder, minusOne}) {
        await(store.upsertFolder(f));
    }
    EXPECT_THAT(await(store.allFolders()), ElementsAre(minusOne, zero, oneOlder, oneNewer, two));
}

TYPED_TEST(StoreContractTests, SavingAnIdAgainReplacesTheWholeRecord) {
    auto& store = *this->storePointer;
    const Dictation first = fullDictation();
    await(store.saveDictation(first));
    Dictation second = dictation(at(5), std::nullopt);
    second.id = first.id;
    await(store.saveDictation(second));
    EXPECT_THAT(await(store.allDictations()), ElementsAre(second));

    const Note firstNote = fullNote();
    await(store.upsertNote(firstNote));
    Note older = note(firstNote.updatedAt.adding(-3600));
    older.id = firstNote.id;
    await(store.upsertNote(older));
    EXPECT_THAT(await(store.allNotes()), ElementsAre(older));

    const Snippet sig = snippet("/sig", "Best");
    await(store.upsertSnippet(sig));
    const Snippet renamed(sig.id(), "/regards", "Kind regards", Scope::team, at(700));
    await(store.upsertSnippet(renamed));
    EXPECT_THAT(await(store.allSnippets()), ElementsAre(renamed));

    CustomWord term = word("Kubernetes");
    await(store.upsertWord(term));
    term.term = "Kubectl";
    term.soundsLike = "cube cuddle";
    term.scope = Scope::team;
    term.createdAt = at(900);
    await(store.upsertWord(term));
    EXPECT_THAT(await(store.allWords()), ElementsAre(term));

    Folder work = folder(3, at(1), "Work");
    await(store.upsertFolder(work));
    work.name = "Job";
    work.sortIndex = -7;
    work.createdAt = at(2);
    await(store.upsertFolder(work));
    EXPECT_THAT(await(store.allFolders()), ElementsAre(work));
}

// One record by its id, every field as saved, without the rest of the library; an id that is
// not stored (or no longer) reads as none.
TYPED_TEST(StoreContractTests, ARecordIsReadByItsIdAlone) {
    auto& store = *this->storePointer;
    const Dictation full = fullDictation();
    const Dictation other = dictation(at(9));
    await(store.saveDictation(full));
    await(store.saveDictation(other));
    EXPECT_EQ(await(store.dictation(full.id)), full);
    EXPECT_EQ(await(store.dictation(other.id)), other);
    EXPECT_EQ(await(store.dictation(Uuid::random())), std::nullopt);
    await(store.deleteDictation(full.id));
    EXPECT_EQ(await(store.dictation(full.id)), std::nullopt);

    const Note fullN = fullNote();
    await(store.upsertNote(fullN));
    await(store.upsertNote(note(at(3))));
    EXPECT_EQ(await(store.note(fullN.id)), fullN);
    EXPECT_EQ(await(store.note(full.id)), std::nullopt) << "a dictation's id is no note's";
    await(store.deleteNote(fullN.id));
    EXPECT_EQ(await(store.note(fullN.id)), std::nullopt);
}

TYPED_TEST(StoreContractTests, DeletingRemovesOnlyThatId) {
    auto& store = *this->storePointer;
    const Dictation kept = dictation(at(1));
    const Dictation gone = dictation(at(2));
    await(store.saveDictation(kept));
    await(store.saveDictation(gone));
    await(store.deleteDictation(gone.id));
    EXPECT_THAT(await(store.allDictations()), ElementsAre(kept));

    const Snippet s = snippet("/x");
    await(store.upsertSnippet(s));
    await(store.deleteSnippet(s.id()));
    EXPECT_THAT(await(store.allSnippets()), IsEmpty());

    const CustomWord w = word("term");
    await(store.upsertWord(w));
    await(store.deleteWord(w.id));
    EXPECT_THAT(await(store.allWords()), IsEmpty());

    const Note n = note(at(3));
    await(store.upsertNote(n));
    await(store.deleteNote(n.id));
    EXPECT_THAT(await(store.allNotes()), IsEmpty());
}

TYPED_TEST(StoreContractTests, DeletingAnUnknownIdChangesNothing) {
    auto& store = *this->storePointer;
    const Folder f = folder(0, at(1));
    const Dictation d = dictation(at(1), f.id);
    const Note n = note(at(1), f.id);
    const Snippet s = snippet("/s");
    const CustomWord w = word("w");
    await(store.upsertFolder(f));
    await(store.saveDictation(d));
    await(store.upsertNote(n));
    await(store.upsertSnippet(s));
    await(store.upsertWord(w));

    const Uuid unknown = Uuid::random();
    EXPECT_NO_THROW(await(store.deleteDictation(unknown)));
    EXPECT_NO_THROW(await(store.deleteSnippet(unknown)));
    EXPECT_NO_THROW(await(store.deleteWord(unknown)));
    EXPECT_NO_THROW(await(store.deleteNote(unknown)));
    EXPECT_NO_THROW(await(store.deleteFolder(unknown)));

    EXPECT_THAT(await(store.allFolders()), ElementsAre(f));
    EXPECT_THAT(await(store.allDictations()), ElementsAre(d));
    EXPECT_THAT(await(store.allNotes()), ElementsAre(n));
    EXPECT_THAT(await(store.allSnippets()), ElementsAre(s));
    EXPECT_THAT(await(store.allWords()), ElementsAre(w));
}

TYPED_TEST(StoreContractTests, DeletingAFolderUnfilesItsItemsAndNothingElse) {
    auto& store = *this->storePointer;
    const Folder doomed = folder(0, at(1), "Doomed");
    const Folder other = folder(1, at(2), "Other");
    await(store.upsertFolder(doomed));
    await(store.upsertFolder(other));
    const Dictation first = dictation(at(10), doomed.id);
    const Dictation second = dictation(at(20), doomed.id);
    const Dictation elsewhere = dictation(at(30), other.id);
    const Dictation unfiled = dictation(at(40));
    const Note filedNote = note(at(50), doomed.id);
    const Note otherNote = note(at(60), other.id);
    for (const Dictation& d : {first, second, elsewhere, unfiled}) {
        await(store.saveDictation(d));
    }
    await(store.upsertNote(filedNote));
    await(store.upsertNote(otherNote));

    await(store.deleteFolder(doomed.id));

    EXPECT_THAT(await(store.allFolders()), ElementsAre(other));
    auto unfiledFirst = first;
    unfiledFirst.folderID.reset();
    auto unfiledSecond = second;
    unfiledSecond.folderID.reset();
    EXPECT_THAT(await(store.allDictations()),
                ElementsAre(unfiled, elsewhere, unfiledSecond, unfiledFirst));
    auto unfiledNote = filedNote;
    unfiledNote.folderID.reset();
    // Unfiling is no edit: updatedAt stays as it was.
    EXPECT_THAT(await(store.allNotes()), ElementsAre(otherNote, unfiledNote));
}

TYPED_TEST(StoreContractTests, DeletingAnUnknownFolderLeavesItsItemsFiled) {
    auto& store = *this->storePointer;
    const Uuid neverStored = Uuid::random();
    const Dictation d = dictation(at(1), neverStored);
    const Note n = note(at(1), neverStored);
    await(store.saveDictation(d));
    await(store.upsertNote(n));
    await(store.deleteFolder(neverStored));
    EXPECT_THAT(await(store.allDictations()), ElementsAre(d));
    EXPECT_THAT(await(store.allNotes()), ElementsAre(n));
}

TYPED_TEST(StoreContractTests, SavesFromManyThreadsAllLand) {
    auto& store = *this->storePointer;
    constexpr int kThreads = 4;
    constexpr int kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < kEach; ++i) {
                await(store.saveDictation(dictation(at(t * 1000 + i))));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto all = await(store.allDictations());
    EXPECT_THAT(all, SizeIs(kThreads * kEach));
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a.createdAt > b.createdAt;
    }));
}

} // namespace
} // namespace orlune
