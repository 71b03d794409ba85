#include "OrluneFeatures/Library/DictionaryViewModel.hpp"
#include "OrluneUI/Kit/EmptyStateView.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/SearchField.hpp"
#include "OrluneUI/Kit/SegmentedTrack.hpp"
#include "OrluneUI/Kit/UndoBanner.hpp"
#include "Orlune_Vesk/Panes/Dictionary/DictionaryPaneView.hpp"
#include "Orlune_Vesk/Panes/Dictionary/WordFormSheet.hpp"
#include "Orlune_Vesk/Panes/Dictionary/WordListModel.hpp"
#include "Orlune_Vesk/Panes/Dictionary/WordRowDelegate.hpp"
#include "Orlune_Vesk/Panes/Personalize/AudienceSearchBar.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneListView.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneUndoOffer.hpp"
#include "tests/Orlune_Vesk/Panes/Personalize/PaneRig.hpp"

#include <gtest/gtest.h>

#include <QPushButton>

namespace orlune::panetest {
namespace {

using namespace std::chrono_literals;

CustomWord word(std::string term, Scope scope = Scope::personal,
                std::optional<std::string> soundsLike = std::nullopt) {
    return CustomWord{Uuid::random(), std::move(term), std::move(soundsLike), scope,
                      Date::fromSecondsSinceReferenceDate(1000)};
}

struct DictionaryRig : PaneRig {
    std::shared_ptr<DictionaryViewModel> model =
        std::make_shared<DictionaryViewModel>(store, window.executor);
    DictionaryPaneView* pane = nullptr;

    explicit DictionaryRig(const std::vector<CustomWord>& words = {}) {
        for (const CustomWord& w : words) {
            await(store->upsertWord(w));
        }
        await(model->load());
        pane = mount(new DictionaryPaneView(model, &window.root));
    }
    std::vector<std::string> rowTerms() const {
        std::vector<std::string> terms;
        for (const CustomWord& w : pane->rows()->words()) {
            terms.push_back(w.term);
        }
        return terms;
    }
    std::vector<CustomWord> stored() { return await(store->allWords()); }
    WordFormSheet* openAdd() {
        pane->openAddSheet();
        settle();
        return pane->sheet();
    }
    void clickTrash(int row) {
        const QModelIndex index = pane->rows()->index(row);
        const QRect rect = pane->list()->visualRect(index);
        clickInList(pane->list(), WordRowDelegate::geometry(rect, index).trash.center());
        settle();
    }
    QString bannerMessage() const {
        UndoBanner* banner = pane->undoOffer()->banner();
        return banner != nullptr ? banner->accessibleName() : QString();
    }
};

const CustomWord acme = word("Acme", Scope::personal, "ack me");
const CustomWord beta = word("Beta", Scope::team);
const CustomWord kube = word("Kubernetes", Scope::team, "cooper netties");

TEST(DictionaryPane, AnEmptyDictionaryShowsOnlyTheHeaderAndTheEmptyState) {
    DictionaryRig r;
    EXPECT_TRUE(r.pane->emptyState()->isVisible());
    EXPECT_FALSE(r.pane->filterBar()->isVisible());
    EXPECT_FALSE(r.pane->list()->isVisible());
    EXPECT_FALSE(r.pane->noMatches()->isVisible());
    // Ctrl+F finds no search field to go to.
    QTest::keyClick(&r.window.root, Qt::Key_F, Qt::ControlModifier);
    EXPECT_NE(QApplication::focusWidget(), r.pane->filterBar()->searchField()->field());
}

TEST(DictionaryPane, CtrlNOpensTheAddSheetOnce) {
    DictionaryRig r({acme});
    QTest::keyClick(&r.window.root, Qt::Key_N, Qt::ControlModifier);
    r.settle();
    WordFormSheet* sheet = r.pane->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Add word"));
    // It opens in its first field, not on Cancel, and Save is the default.
    EXPECT_EQ(QApplication::focusWidget(), sheet->termField());
    EXPECT_TRUE(sheet->saveButton()->isDefault());
    // While it shows, the pane opens no second sheet.
    r.pane->openAddSheet();
    r.settle();
    EXPECT_EQ(r.pane->sheet(), sheet);
    EXPECT_EQ(r.pane->findChildren<WordFormSheet*>().size(), 1);
}

TEST(DictionaryPane, FiltersByAudienceAndSearchAndKeepsThemInTheViewModel) {
    DictionaryRig r({acme, beta, kube});
    EXPECT_EQ(r.rowTerms(), (std::vector<std::string>{"Acme", "Beta", "Kubernetes"}));

    SegmentedTrack* audience = r.pane->filterBar()->audienceToggle();
    audience->segments()[2]->click();
    r.settle();
    EXPECT_EQ(r.model->audience(), OrluneAudience::team);
    EXPECT_EQ(r.rowTerms(), (std::vector<std::string>{"Beta", "Kubernetes"}));

    // The search reaches the sounds-like spelling, ignoring case and surrounding blanks.
    QTest::keyClick(&r.window.root, Qt::Key_F, Qt::ControlModifier);
    QLineEdit* search = r.pane->filterBar()->searchField()->field();
    EXPECT_EQ(QApplication::focusWidget(), search);
    type(search, " NETT ");
    r.settle();
    EXPECT_EQ(r.rowTerms(), std::vector<std::string>{"Kubernetes"});

    type(search, "zzz");
    r.settle();
    EXPECT_TRUE(r.pane->filterBar()->isVisible());
    EXPECT_TRUE(r.pane->noMatches()->isVisible());
    EXPECT_FALSE(r.pane->list()->isVisible());

    // Another page and back: a new pane shows the filters as they were left.
    delete r.pane;
    r.pane = r.mount(new DictionaryPaneView(r.model, &r.window.root));
    EXPECT_EQ(r.pane->filterBar()->searchField()->field()->text(), QStringLiteral("zzz"));
    EXPECT_EQ(r.pane->filterBar()->audienceToggle()->selected(), std::optional<std::size_t>(2));
    EXPECT_TRUE(r.pane->noMatches()->isVisible());
}

struct CanSaveCase {
    const char* name;
    // Edit this word (by term) instead of adding one.
    const char* editing;
    const char* term;
    bool canSave;
    bool warns;
};

class WordSheetRules : public ::testing::TestWithParam<CanSaveCase> {};

TEST_P(WordSheetRules, SaveFollowsBlanksAndDuplicatesIgnoringCase) {
    const CanSaveCase& c = GetParam();
    DictionaryRig r({acme, beta});
    if (c.editing != nullptr) {
        r.pane->openEditSheet(std::string(c.editing) == "Acme" ? acme : beta);
    } else {
        r.pane->openAddSheet();
    }
    r.settle();
    WordFormSheet* sheet = r.pane->sheet();
    ASSERT_NE(sheet, nullptr);
    type(sheet->termField(), QString::fromUtf8(c.term));
    EXPECT_EQ(sheet->saveButton()->isEnabled(), c.canSave);
    EXPECT_EQ(sheet->duplicateLine()->isVisible(), c.warns);
    EXPECT_EQ(
        WordFormSheet::canSave(
            c.term, [&](std::string_view t) { return r.model->isDuplicateTerm(t, std::nullopt); }),
        c.editing == nullptr
            ? c.canSave
            : WordFormSheet::canSave(c.term, nullptr) && !r.model->isDuplicateTerm(c.term));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordSheetRules,
    ::testing::Values(CanSaveCase{"empty", nullptr, "", false, false},
                      CanSaveCase{"onlySpaces", nullptr, "   ", false, false},
                      CanSaveCase{"duplicateWithSpaces", nullptr, " acme ", false, true},
                      CanSaveCase{"duplicateUpperCase", nullptr, "ACME", false, true},
                      CanSaveCase{"newTerm", nullptr, "Acme Corp", true, false},
                      CanSaveCase{"ownTermUnchanged", "Acme", "Acme", true, false},
                      CanSaveCase{"ownTermOtherCase", "Acme", "acme", true, false},
                      CanSaveCase{"othersTermOtherCase", "Acme", "bETA", false, true},
                      CanSaveCase{"editToBlank", "Acme", "  ", false, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(DictionaryPane, TheAddSheetSavesTheTermAsTypedForTheModelToTrim) {
    DictionaryRig r({acme});
    WordFormSheet* sheet = r.openAdd();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Add word"));
    EXPECT_TRUE(sheet->termField()->text().isEmpty());
    type(sheet->termField(), "  Zed  ");
    sheet->scopePicker()->segments()[1]->click();
    // Return saves from the term field; the sounds-like field stays empty.
    QTest::keyClick(sheet->termField(), Qt::Key_Return);
    r.settle();
    EXPECT_EQ(r.pane->sheet(), nullptr);
    const std::vector<CustomWord> stored = r.stored();
    ASSERT_EQ(stored.size(), 2u);
    const auto zed = std::find_if(stored.begin(), stored.end(),
                                  [](const CustomWord& w) { return w.term == "Zed"; });
    ASSERT_NE(zed, stored.end());
    EXPECT_EQ(zed->soundsLike, std::nullopt);
    EXPECT_EQ(zed->scope, Scope::team);
    EXPECT_EQ(r.rowTerms(), (std::vector<std::string>{"Acme", "Zed"}));
    EXPECT_EQ(WordListModel::soundsLikeLine(*zed), QString());
}

TEST(DictionaryPane, ReturnDoesNothingWhileSaveIsDisabledAndEscapeSavesNothing) {
    DictionaryRig r({acme});
    WordFormSheet* sheet = r.openAdd();
    type(sheet->termField(), "acme");
    QTest::keyClick(sheet->termField(), Qt::Key_Return);
    r.settle();
    EXPECT_EQ(r.pane->sheet(), sheet);
    type(sheet->termField(), "Other");
    QTest::keyClick(sheet->termField(), Qt::Key_Escape);
    r.settle();
    EXPECT_EQ(r.pane->sheet(), nullptr);
    EXPECT_EQ(r.stored().size(), 1u);
    // A new sheet starts empty again.
    EXPECT_TRUE(r.openAdd()->termField()->text().isEmpty());
}

TEST(DictionaryPane, EditingKeepsTheWordsIdentityAndDropsABlankSoundsLike) {
    DictionaryRig r({acme});
    r.pane->list()->setFocus();
    r.pane->list()->setCurrentIndex(r.pane->rows()->index(0));
    // Return on a row opens its edit sheet.
    QTest::keyClick(r.pane->list(), Qt::Key_Return);
    r.settle();
    WordFormSheet* sheet = r.pane->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Edit word"));
    EXPECT_EQ(sheet->termField()->text(), QStringLiteral("Acme"));
    EXPECT_EQ(sheet->soundsLikeField()->text(), QStringLiteral("ack me"));
    type(sheet->termField(), "ACME Inc");
    type(sheet->soundsLikeField(), "   ");
    sheet->saveButton()->click();
    r.settle();
    const std::vector<CustomWord> stored = r.stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, acme.id);
    EXPECT_EQ(stored[0].createdAt, acme.createdAt);
    EXPECT_EQ(stored[0].term, "ACME Inc");
    EXPECT_EQ(stored[0].soundsLike, std::nullopt);
}

TEST(DictionaryPane, DeletingShowsTheBannerAndUndoBringsTheWordBack) {
    DictionaryRig r({acme, beta});
    r.clickTrash(0);
    EXPECT_EQ(r.rowTerms(), std::vector<std::string>{"Beta"});
    EXPECT_TRUE(r.bannerMessage().startsWith(QStringLiteral("Deleted \u201CAcme\u201D")));
    r.advance(3900ms);
    ASSERT_NE(r.pane->undoOffer()->banner(), nullptr);
    r.pane->undoOffer()->banner()->undoButton()->click();
    r.settle();
    EXPECT_EQ(r.pane->undoOffer()->banner(), nullptr);
    const std::vector<CustomWord> stored = r.stored();
    const auto back = std::find(stored.begin(), stored.end(), acme);
    EXPECT_NE(back, stored.end()) << "same id, term and creation date";
    EXPECT_EQ(r.rowTerms(), (std::vector<std::string>{"Acme", "Beta"}));
}

TEST(DictionaryPane, WithoutUndoTheOfferEndsAfterFourSeconds) {
    DictionaryRig r({acme});
    r.pane->list()->setFocus();
    r.pane->list()->setCurrentIndex(r.pane->rows()->index(0));
    QTest::keyClick(r.pane->list(), Qt::Key_Delete);
    r.settle();
    EXPECT_TRUE(r.model->lastDeleted());
    EXPECT_TRUE(r.pane->emptyState()->isVisible());
    ASSERT_NE(r.pane->undoOffer()->banner(), nullptr);
    r.advance(3999ms);
    EXPECT_TRUE(r.model->lastDeleted());
    r.advance(1ms);
    EXPECT_FALSE(r.model->lastDeleted());
    EXPECT_EQ(r.pane->undoOffer()->banner(), nullptr);
    r.await(r.model->undoDelete());
    EXPECT_TRUE(r.stored().empty());
}

TEST(DictionaryPane, ASecondDeletionKeepsItsOwnUndoAndItsOwnFourSeconds) {
    DictionaryRig r({acme, beta, kube});
    r.clickTrash(0);
    r.advance(1000ms);
    r.clickTrash(0);
    EXPECT_TRUE(r.bannerMessage().startsWith(QStringLiteral("Deleted \u201CBeta\u201D")));
    // The first offer's wait was cancelled; its end left the newer record alone.
    ASSERT_TRUE(r.model->lastDeleted());
    EXPECT_EQ(r.model->lastDeleted()->id, beta.id);
    r.advance(3900ms);
    ASSERT_NE(r.pane->undoOffer()->banner(), nullptr);
    r.pane->undoOffer()->banner()->undoButton()->click();
    r.settle();
    EXPECT_EQ(r.rowTerms(), (std::vector<std::string>{"Beta", "Kubernetes"}));
    // A third deletion right after gets its undo too.
    r.clickTrash(1);
    ASSERT_NE(r.pane->undoOffer()->banner(), nullptr);
    r.pane->undoOffer()->banner()->undoButton()->click();
    r.settle();
    EXPECT_EQ(r.rowTerms(), (std::vector<std::string>{"Beta", "Kubernetes"}));
}

TEST(DictionaryPane, LeavingThePaneWhileTheBannerShowsClearsTheRecord) {
    DictionaryRig r({acme});
    r.clickTrash(0);
    ASSERT_TRUE(r.model->lastDeleted());
    r.pane->hide();
    r.settle();
    EXPECT_FALSE(r.model->lastDeleted());
}

TEST(DictionaryPane, EveryControlIsReachedByTabWithANameAndAnIdentifier) {
    DictionaryRig r({acme, beta});
    QWidget* first = r.pane->findChild<QWidget*>(QStringLiteral("header.action"));
    ASSERT_NE(first, nullptr);
    const std::vector<QWidget*> reached = tabOrder(&r.window.root, first);
    const auto reaches = [&](QWidget* w) {
        return std::find(reached.begin(), reached.end(), w) != reached.end();
    };
    EXPECT_TRUE(reaches(r.pane->filterBar()->searchField()->field()));
    EXPECT_TRUE(reaches(r.pane->list()));
    // The audience choice is one radio group: Tab stops at its chosen segment only.
    const std::vector<KitButton*> segments = r.pane->filterBar()->audienceToggle()->segments();
    EXPECT_EQ(std::count_if(segments.begin(), segments.end(), reaches), 1);
    for (QWidget* w : reached) {
        EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
        EXPECT_FALSE(test::spoken(w).name.isEmpty()) << w->objectName().toStdString();
    }
    // The rows are read with their term, sounds-like spelling and scope.
    EXPECT_EQ(r.pane->rows()->index(0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Acme, Sounds like: ack me, Personal"));
    EXPECT_EQ(r.pane->list()->actions().size(), 2u);
}

} // namespace
} // namespace orlune::panetest
