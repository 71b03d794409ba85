#include "Core/Audio/AudioFileStore.hpp"
#include "OrluneFeatures/Library/HistoryViewModel.hpp"
#include "tests/OrluneFeatures/Fakes/LibraryFixture.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace librarytest;
using Property = HistoryViewModel::Property;

Dictation dictation(std::string raw, double created = 100) {
    Dictation d;
    d.id = Uuid::random();
    d.createdAt = Date::fromSecondsSinceReferenceDate(created);
    d.rawText = std::move(raw);
    d.localeIdentifier = "en-US";
    return d;
}

class HistoryTest : public LibraryTest {
protected:
    std::shared_ptr<HistoryViewModel> model = std::make_shared<HistoryViewModel>(store, executor);

    Dictation seeded(Dictation d) {
        seed(store->inner().saveDictation(d));
        return d;
    }
    std::vector<Dictation> stored() { return await(store->inner().allDictations()); }
    std::optional<Dictation> storedOne(const Uuid& id) {
        for (const Dictation& d : stored()) {
            if (d.id == id) {
                return d;
            }
        }
        return std::nullopt;
    }
};

// A write reads its one dictation and puts the stored result into the list in place: over a
// library of 100,000 the whole list is never read for a pin.
TEST_F(HistoryTest, WritesReachTheStoreInCallOrderAndReadOnlyTheirOwnDictation) {
    const Dictation d = seeded(dictation("hello"));
    const Dictation other = seeded(dictation("older", 50));
    await(model->load());
    store->forgetCalls();
    int announced = 0;
    const Subscription watch = model->observe(Property::dictations, [&] { ++announced; });
    store->hold("saveDictation");
    Handle<void> pin = start(model->togglePin(d));
    const Uuid folder = Uuid::random();
    Handle<void> move = start(model->move(d, folder));
    idle();
    EXPECT_EQ(store->calls(), (std::vector<std::string>{"dictation", "saveDictation"}))
        << "the second write waits while the first is held in the store";
    EXPECT_TRUE(model->pendingWork().has_value());

    store->stopHolding();
    store->releaseAll();
    idle();
    EXPECT_EQ(store->calls(), (std::vector<std::string>{"dictation", "saveDictation", "dictation",
                                                        "saveDictation"}));
    EXPECT_TRUE(pin.done());
    EXPECT_TRUE(move.done());
    EXPECT_FALSE(model->pendingWork().has_value()) << "the chain is idle again";
    EXPECT_EQ(model->dictations(), stored()) << "the list is what the store holds, in its order";
    EXPECT_TRUE(model->dictations()[0].pinned);
    EXPECT_EQ(model->dictations()[0].folderID, folder);
    EXPECT_EQ(model->dictations()[1], other);
    EXPECT_EQ(announced, 2);

    // A write that changes nothing announces nothing; one of a dictation the list does not hold
    // yet (saved elsewhere) reads the list again.
    const Dictation unlisted = seeded(dictation("saved by a take", 200));
    store->forgetCalls();
    await(model->move(d, folder));
    EXPECT_EQ(announced, 2);
    await(model->togglePin(unlisted));
    EXPECT_EQ(store->count("allDictations"), 1U);
    EXPECT_EQ(model->dictations(), stored());
    EXPECT_TRUE(model->dictations()[0].pinned);
}

TEST_F(HistoryTest, TwoQuickEditsOfOneDisplayedCopyBothSurvive) {
    const Dictation shown = seeded(dictation("hello"));
    const Uuid folder = Uuid::random();
    // Both are built from the same copy before the list reloads.
    Handle<void> pin = start(model->togglePin(shown));
    Handle<void> move = start(model->move(shown, folder));
    Handle<void> title = start(model->rename("  Standup  ", shown));
    Handle<void> decision = start(model->revertRewrite(shown));
    idle();
    const Dictation after = *storedOne(shown.id);
    EXPECT_TRUE(after.pinned);
    EXPECT_EQ(after.folderID, folder);
    EXPECT_EQ(after.title, "Standup");
    EXPECT_EQ(after.rewriteDecision, RewriteDecision::reverted);
    EXPECT_EQ(model->dictations(), std::vector<Dictation>{after});
}

TEST_F(HistoryTest, AnEditOfADictationDeletedMeanwhileDoesNotBringItBack) {
    const Dictation d = seeded(dictation("hello"));
    await(model->load());
    start(model->delete_(d));
    start(model->togglePin(d));
    idle();
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(model->dictations().empty());
}

TEST_F(HistoryTest, ATitleOfBlanksRemovesTheTitle) {
    Dictation d = dictation("the quarterly planning review");
    d.title = "Old";
    seeded(d);
    await(model->rename(" \n ", d));
    EXPECT_EQ(storedOne(d.id)->title, std::nullopt);
    EXPECT_EQ(model->dictations().front().libraryItem().displayTitle(),
              "Quarterly planning review");
}

TEST_F(HistoryTest, AFailedWriteShowsItsSentenceUntilTheNextSuccessfulWrite) {
    const Dictation d = seeded(dictation("hello"));
    store->fail("saveDictation", 1);
    await(model->togglePin(d));
    EXPECT_EQ(model->lastErrorMessage(), "Couldn\u2019t save your choice");
    EXPECT_TRUE(logs.contains("History", "save dictation failed: disk I/O error"));
    EXPECT_EQ(model->dictations().size(), 1u) << "the list is reloaded anyway";

    store->fail("allDictations", 1);
    await(model->load());
    EXPECT_EQ(model->lastErrorMessage(), "Couldn\u2019t save your choice")
        << "a failed fetch neither sets nor clears the sentence";
    EXPECT_TRUE(logs.contains("History", "allDictations failed: disk I/O error"));

    await(model->togglePin(d));
    EXPECT_EQ(model->lastErrorMessage(), std::nullopt);
}

TEST_F(HistoryTest, AReloadOfAnEqualListAnnouncesNothing) {
    seeded(dictation("hello"));
    await(model->load());
    Announcements announced(*model, Property::dictations);
    await(model->load());
    await(model->refresh());
    EXPECT_EQ(announced.count(), 0);
}

TEST_F(HistoryTest, ADeleteIsUndoneWithEveryFieldAndOnlyTheLastDeletionCounts) {
    Dictation first = dictation("first");
    first.pinned = true;
    first.folderID = Uuid::random();
    first.title = "Mine";
    first.rewriteDecision = RewriteDecision::accepted;
    seeded(first);
    const Dictation second = seeded(dictation("second"));
    await(model->delete_(first));
    await(model->undoDelete());
    EXPECT_EQ(storedOne(first.id), std::optional<Dictation>(first));

    await(model->delete_(first));
    await(model->delete_(second));
    EXPECT_EQ(model->lastDeleted(), second);
    await(model->undoDelete());
    EXPECT_EQ(model->lastDeleted(), std::nullopt);
    EXPECT_EQ(stored(), std::vector<Dictation>{second}) << "only the last deletion is undone";

    store->forgetCalls();
    await(model->undoDelete());
    EXPECT_TRUE(store->calls().empty()) << "nothing recorded: no store call, no reload";
}

TEST_F(HistoryTest, AFailedDeleteLeavesNothingToUndo) {
    const Dictation d = seeded(dictation("hello"));
    await(model->load());
    store->fail("deleteDictation");
    await(model->delete_(d));
    EXPECT_EQ(model->lastDeleted(), std::nullopt) << "no \"Deleted\" offer for what is still there";
    EXPECT_EQ(model->lastErrorMessage(), "Couldn\u2019t save your choice");
    EXPECT_EQ(model->dictations().size(), 1u);
}

TEST_F(HistoryTest, AnExpiredUndoOfferForgetsOnlyItsOwnDeletion) {
    const Dictation first = seeded(dictation("first"));
    const Dictation second = seeded(dictation("second"));
    await(model->delete_(first));
    const DeletionKey firstOffer = *model->lastDeletedKey();
    await(model->delete_(second));

    model->clearLastDeleted(firstOffer);
    EXPECT_EQ(model->lastDeleted(), second) << "the newer deletion stays undoable";
    model->clearLastDeleted(*model->lastDeletedKey());
    EXPECT_EQ(model->lastDeleted(), std::nullopt);
}

TEST_F(HistoryTest, ClearingBeforeAQueuedUndoGetsItsTurnLeavesNothingToRestore) {
    const Dictation d = seeded(dictation("hello"));
    await(model->delete_(d));
    const DeletionKey key = *model->lastDeletedKey();
    store->hold("*");
    start(model->togglePin(d));
    Handle<void> undo = start(model->undoDelete());
    idle();
    model->clearLastDeleted(key);
    store->stopHolding();
    store->releaseAll();
    idle();
    EXPECT_TRUE(undo.done());
    EXPECT_TRUE(stored().empty());
}

TEST_F(HistoryTest, AFailedUndoKeepsTheRecordForAnotherTry) {
    const Dictation d = seeded(dictation("hello"));
    await(model->delete_(d));
    store->fail("saveDictation", 1);
    await(model->undoDelete());
    EXPECT_EQ(model->lastDeleted(), d);
    await(model->undoDelete());
    EXPECT_EQ(storedOne(d.id), std::optional<Dictation>(d));
}

struct AutoTitleCase {
    const char* name;
    std::optional<std::string> title;
    std::string raw;
    std::string answer;
    bool asked;
    std::optional<std::string> expected;
};

class HistoryAutoTitle : public HistoryTest, public ::testing::WithParamInterface<AutoTitleCase> {};

TEST_P(HistoryAutoTitle, TitlesOnlyWhatNeedsATitle) {
    const AutoTitleCase& c = GetParam();
    Dictation d = dictation(c.raw);
    d.title = c.title;
    seeded(d);
    await(model->load());
    int asked = 0;
    std::string answer = c.answer;
    await(model->autoTitle(d.id, [&asked, answer](std::string) -> Task<std::string> {
        ++asked;
        return ready(answer);
    }));
    EXPECT_EQ(asked > 0, c.asked);
    EXPECT_EQ(storedOne(d.id)->title, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryAutoTitle,
    ::testing::Values(
        AutoTitleCase{"untitled", std::nullopt, "notes from the call", "  Call notes ", true,
                      "Call notes"},
        AutoTitleCase{"blankTitle", " ", "notes from the call", "Call notes", true, "Call notes"},
        AutoTitleCase{"titled", "Mine", "notes from the call", "Call notes", false, "Mine"},
        AutoTitleCase{"blankText", std::nullopt, "  ", "Call notes", false, std::nullopt},
        AutoTitleCase{"blankAnswer", std::nullopt, "notes", " \n", true, std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(HistoryTest, AutoTitleOfAnUnknownIdAsksNobody) {
    bool asked = false;
    await(model->autoTitle(Uuid::random(), [&asked](std::string) -> Task<std::string> {
        asked = true;
        return ready(std::string("x"));
    }));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(store->calls().empty());
}

TEST_F(HistoryTest, ATitleTheUserSetWhileTheGeneratorRanIsKeptAndOtherChangesSurvive) {
    const Dictation d = seeded(dictation("notes from the call"));
    await(model->load());
    CompletionSource<std::string> answer;
    Handle<void> titling = start(model->autoTitle(d.id, [answer](std::string) -> Task<std::string> {
        return [](CompletionSource<std::string> source) -> Task<std::string> {
            co_return co_await source.completion();
        }(answer);
    }));
    idle();
    await(model->togglePin(d));
    await(model->rename("Mine", d));
    answer.resolve("Generated");
    idle();
    EXPECT_TRUE(titling.done());
    EXPECT_EQ(storedOne(d.id)->title, "Mine");
    EXPECT_TRUE(storedOne(d.id)->pinned);
}

TEST_F(HistoryTest, TheDefaultFolderIsAppliedOnlyToADictationWithoutAFolder) {
    const Uuid folder = Uuid::random();
    Announcements announced(*model, Property::defaultFolderID);
    model->setDefaultFolderID([folder] { return std::optional(folder); });
    EXPECT_EQ(announced.count(), 1);

    const Dictation unfiled = seeded(dictation("a"));
    Dictation filed = dictation("b");
    filed.folderID = Uuid::random();
    seeded(filed);
    await(model->applyDefaultFolder(unfiled));
    await(model->applyDefaultFolder(filed));
    EXPECT_EQ(storedOne(unfiled.id)->folderID, folder);
    EXPECT_EQ(storedOne(filed.id)->folderID, filed.folderID);
}

TEST_F(HistoryTest, VisibleDictationsFilterByFolderAndTheCurrentTextAndKeepTheirOrder) {
    const Uuid work = Uuid::random();
    Dictation polished = dictation("um the budget meeting", 300);
    polished.cleanedText = "The quarterly review.";
    polished.folderID = work;
    seeded(polished);
    Dictation plain = dictation("lunch order", 200);
    seeded(plain);
    await(model->load());

    EXPECT_EQ(model->visibleDictations(LibraryFolderFilter::folder(work), " \n"),
              std::vector<Dictation>{polished});
    EXPECT_EQ(model->visibleDictations(LibraryFolderFilter::unfiled(), ""),
              std::vector<Dictation>{plain});
    EXPECT_EQ(model->visibleDictations(LibraryFolderFilter::all(), "QUARTERLY").size(), 1u);
    EXPECT_TRUE(model->visibleDictations(LibraryFolderFilter::all(), "budget").empty())
        << "the spoken words are not searched while the polished text is shown";

    await(model->revertRewrite(polished));
    EXPECT_EQ(model->visibleDictations(LibraryFolderFilter::all(), "budget").size(), 1u);

    await(model->togglePin(plain));
    EXPECT_EQ(model->visibleDictations(LibraryFolderFilter::all(), "").front().id, plain.id);
}

// A take saved elsewhere joins the list at its place in the store's order, read alone: the rest
// of the list is neither read again nor replaced, and the change names the one row.
TEST_F(HistoryTest, ASavedTakeJoinsTheListAtItsPlaceReadAlone) {
    const Dictation older = seeded(dictation("older", 50));
    const Dictation newer = seeded(dictation("newer", 150));
    await(model->load());
    const Dictation middle = dictation("middle", 100);
    seed(store->inner().saveDictation(middle));
    store->forgetCalls();
    std::vector<ListChange> changes;
    const Subscription watch =
        model->observe(Property::dictations, [&] { changes.push_back(model->lastChange()); });
    await(model->insertSaved(middle.id));
    EXPECT_EQ(store->calls(), std::vector<std::string>{"dictation"});
    EXPECT_EQ(model->dictations(), (std::vector<Dictation>{newer, middle, older}));
    EXPECT_EQ(changes, (std::vector<ListChange>{{ListChange::Kind::inserted, 1}}));

    // Listed already: updated in place; unknown to the store: nothing.
    Dictation titled = middle;
    titled.title = "Titled";
    seed(store->inner().saveDictation(titled));
    await(model->insertSaved(middle.id));
    await(model->insertSaved(Uuid::random()));
    EXPECT_EQ(model->dictations(), (std::vector<Dictation>{newer, titled, older}));
    EXPECT_EQ(changes.back(), (ListChange{ListChange::Kind::replaced, 1}));
    EXPECT_EQ(changes.size(), 2u);
}

// A deleted dictation's recording stays, held, while its undo is offered: an undo gives it
// back to its record, the end of the offer removes it for good, so the next start's recovery
// has nothing to bring back.
TEST_F(HistoryTest, ADeletedDictationsRecordingGoesWhenItsUndoOfferEnds) {
    testsupport::TempDirectory folder;
    auto audio = std::make_shared<AudioFileStore>(folder.path() / "audio");
    auto held = std::make_shared<HeldNoteRecordings>(folder.path() / "held");
    model->setRecordings(audio, held);
    const auto recorded = [&](const char* text) {
        Dictation d = dictation(text);
        audio->ensureDirectory();
        d.audio = RecordedAudio::fromSeconds(audio->makeFilename(d.id), 1);
        std::ofstream(audio->url(d.audio->filename)) << "audio";
        return seeded(d);
    };
    const Dictation undone = recorded("undone");
    const Dictation gone = recorded("gone");
    await(model->load());

    await(model->delete_(undone));
    EXPECT_EQ(held->held(), std::vector<std::string>{undone.audio->filename});
    await(model->undoDelete());
    EXPECT_TRUE(held->held().empty());
    EXPECT_TRUE(audio->fileExists(*undone.audio));

    await(model->delete_(gone));
    EXPECT_TRUE(audio->fileExists(*gone.audio)) << "removed while the undo is still offered";
    EXPECT_EQ(HeldNoteRecordings(folder.path() / "held").held(),
              std::vector<std::string>{gone.audio->filename})
        << "a quit now leaves the name for the next start's sweep";
    model->clearLastDeleted(*model->lastDeletedKey());
    EXPECT_FALSE(audio->fileExists(*gone.audio));
    EXPECT_TRUE(held->held().empty());
    EXPECT_TRUE(audio->fileExists(*undone.audio));
}

} // namespace
} // namespace orlune
