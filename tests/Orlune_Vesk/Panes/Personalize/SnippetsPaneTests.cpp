#include "OrluneFeatures/Library/SnippetsViewModel.hpp"
#include "OrluneUI/Kit/EmptyStateView.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/SearchField.hpp"
#include "OrluneUI/Kit/SegmentedTrack.hpp"
#include "OrluneUI/Kit/UndoBanner.hpp"
#include "Orlune_Vesk/Panes/Personalize/AudienceSearchBar.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneListView.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneUndoOffer.hpp"
#include "Orlune_Vesk/Panes/Snippets/SnippetCardDelegate.hpp"
#include "Orlune_Vesk/Panes/Snippets/SnippetFormSheet.hpp"
#include "Orlune_Vesk/Panes/Snippets/SnippetListModel.hpp"
#include "Orlune_Vesk/Panes/Snippets/SnippetsListView.hpp"
#include "tests/Orlune_Vesk/Panes/Personalize/PaneRig.hpp"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

namespace orlune::panetest {
namespace {

using namespace std::chrono_literals;

Snippet snippet(std::string_view shortcut, std::string expansion, Scope scope = Scope::personal) {
    return Snippet(Uuid::random(), shortcut, std::move(expansion), scope,
                   Date::fromSecondsSinceReferenceDate(2000));
}

const Snippet email = snippet("/email", "jo@example.org", Scope::personal);
const Snippet sig = snippet("/sig", "Best regards, Jo", Scope::team);
const Snippet addr = snippet("/addr", "12 Harbour Street, Leith", Scope::team);

struct SnippetsRig : PaneRig {
    std::shared_ptr<SnippetsViewModel> model =
        std::make_shared<SnippetsViewModel>(store, window.executor);
    SnippetsListView* pane = nullptr;

    explicit SnippetsRig(const std::vector<Snippet>& snippets = {}) {
        for (const Snippet& s : snippets) {
            await(store->upsertSnippet(s));
        }
        await(model->load());
        pane = mount(new SnippetsListView(model, &window.root));
    }
    std::vector<std::string> cardShortcuts() const {
        std::vector<std::string> out;
        for (const Snippet& s : pane->cards()->snippets()) {
            out.push_back(s.shortcut());
        }
        return out;
    }
    std::vector<Snippet> stored() { return await(store->allSnippets()); }
    SnippetFormSheet* openAdd() {
        pane->openAddSheet();
        settle();
        return pane->sheet();
    }
    void clickTrash(const Snippet& s) {
        const QModelIndex index = pane->cards()->indexOf(s.id());
        const QRect rect = pane->grid()->visualRect(index);
        clickInList(pane->grid(), SnippetCardDelegate::geometry(rect, index).trash.center());
        settle();
    }
};

TEST(SnippetsPane, NoSnippetsShowsOnlyTheHeaderAndTheEmptyState) {
    SnippetsRig r;
    EXPECT_TRUE(r.pane->emptyState()->isVisible());
    EXPECT_FALSE(r.pane->filterBar()->isVisible());
    EXPECT_FALSE(r.pane->grid()->isVisible());
    EXPECT_FALSE(r.pane->noMatches()->isVisible());
}

struct SnippetCase {
    const char* name;
    bool editing;
    const char* shortcut;
    const char* expansion;
    bool canSave;
    bool warns;
};

class SnippetSheetRules : public ::testing::TestWithParam<SnippetCase> {};

TEST_P(SnippetSheetRules, SaveFollowsTheSlashBlanksAndDuplicates) {
    const SnippetCase& c = GetParam();
    SnippetsRig r({email, sig});
    if (c.editing) {
        r.pane->openEditSheet(email);
    } else {
        r.pane->openAddSheet();
    }
    r.settle();
    SnippetFormSheet* sheet = r.pane->sheet();
    ASSERT_NE(sheet, nullptr);
    type(sheet->shortcutField(), QString::fromUtf8(c.shortcut));
    sheet->expansionField()->setPlainText(QString::fromUtf8(c.expansion));
    EXPECT_EQ(sheet->saveButton()->isEnabled(), c.canSave);
    EXPECT_EQ(sheet->duplicateLine()->isVisible(), c.warns);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnippetSheetRules,
    ::testing::Values(SnippetCase{"slashOnly", false, "/", "text", false, false},
                      SnippetCase{"oneLetter", false, "/x", "text", true, false},
                      SnippetCase{"noSlashWithSpaces", false, "  Email2 ", "text", true, false},
                      SnippetCase{"onlySlashesAndSpaces", false, "  //  ", "text", false, false},
                      SnippetCase{"duplicateUpperCase", false, "/EMAIL", "text", false, true},
                      SnippetCase{"duplicateDoubleSlash", false, "//email", "text", false, true},
                      SnippetCase{"blankExpansion", false, "/new", " \n\t ", false, false},
                      SnippetCase{"ownShortcut", true, "/email", "new text", true, false},
                      SnippetCase{"othersShortcutOtherCase", true, "/SIG", "x", false, true},
                      SnippetCase{"emptyBoth", false, "", "", false, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SnippetsPane, ANewSheetStartsWithASlashAndSavesWhatIsTypedForTheModelToNormalise) {
    SnippetsRig r({sig});
    SnippetFormSheet* sheet = r.openAdd();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Add snippet"));
    EXPECT_EQ(sheet->shortcutField()->text(), QStringLiteral("/"));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    type(sheet->shortcutField(), "  Email ");
    QTest::keyClicks(sheet->expansionField(), "  jo@example.org  ");
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet->shortcutField(), Qt::Key_Return);
    r.settle();
    EXPECT_EQ(r.pane->sheet(), nullptr);
    const std::vector<Snippet> stored = r.stored();
    const auto added = std::find_if(stored.begin(), stored.end(),
                                    [](const Snippet& s) { return s.shortcut() == "/email"; });
    ASSERT_NE(added, stored.end());
    EXPECT_EQ(added->expansion, "jo@example.org");
    EXPECT_EQ(added->scope, Scope::personal);
    EXPECT_EQ(r.cardShortcuts().size(), 2u);
}

TEST(SnippetsPane, EscapeClosesTheSheetWithoutSaving) {
    SnippetsRig r({sig});
    SnippetFormSheet* sheet = r.openAdd();
    type(sheet->shortcutField(), "/new");
    sheet->expansionField()->setPlainText("text");
    QTest::keyClick(sheet->shortcutField(), Qt::Key_Escape);
    r.settle();
    EXPECT_EQ(r.pane->sheet(), nullptr);
    EXPECT_EQ(r.stored().size(), 1u);
}

TEST(SnippetsPane, ChangingTheShortcutReplacesTheCardKeepingItsCreationDate) {
    SnippetsRig r({email});
    r.pane->openEditSheet(email);
    r.settle();
    SnippetFormSheet* sheet = r.pane->sheet();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Edit snippet"));
    EXPECT_EQ(sheet->expansionField()->toPlainText(), QStringLiteral("jo@example.org"));
    type(sheet->shortcutField(), "/mail");
    sheet->saveButton()->click();
    r.settle();
    const std::vector<Snippet> stored = r.stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].shortcut(), "/mail");
    EXPECT_NE(stored[0].id(), email.id());
    EXPECT_EQ(stored[0].createdAt, email.createdAt);
    EXPECT_EQ(r.cardShortcuts(), std::vector<std::string>{"/mail"});
}

TEST(SnippetsPane, FiltersByAudienceAndSearchInShortcutsAndExpansions) {
    SnippetsRig r({email, sig, addr});
    QLineEdit* search = r.pane->filterBar()->searchField()->field();
    type(search, "  EMAIL ");
    r.settle();
    EXPECT_EQ(r.cardShortcuts(), std::vector<std::string>{"/email"});
    type(search, "harbour");
    r.settle();
    EXPECT_EQ(r.cardShortcuts(), std::vector<std::string>{"/addr"});
    type(search, "");
    r.pane->filterBar()->audienceToggle()->segments()[2]->click();
    r.settle();
    // In the store's order.
    EXPECT_EQ(r.cardShortcuts(), (std::vector<std::string>{"/addr", "/sig"}));
    type(search, "email");
    r.settle();
    EXPECT_TRUE(r.pane->noMatches()->isVisible());
    EXPECT_FALSE(r.pane->grid()->isVisible());
    r.pane->filterBar()->audienceToggle()->segments()[0]->click();
    r.settle();
    EXPECT_EQ(r.cardShortcuts(), std::vector<std::string>{"/email"});
}

TEST(SnippetsPane, TheGridsColumnsFollowThePanesWidth) {
    struct Width {
        int width;
        int columns;
    };
    for (const Width w :
         {Width{200, 1}, Width{511, 1}, Width{512, 2}, Width{800, 3}, Width{1100, 4}}) {
        EXPECT_EQ(SnippetsListView::columns(w.width), w.columns) << w.width;
        EXPECT_GE(SnippetsListView::cellWidth(w.width) - SnippetsListView::kGap,
                  SnippetsListView::kMinimumColumnWidth);
    }
    SnippetsRig r({email, sig, addr});
    r.window.root.resize(900, 700);
    r.settle();
    const QRect first = r.pane->grid()->visualRect(r.pane->cards()->index(0));
    const QRect second = r.pane->grid()->visualRect(r.pane->cards()->index(1));
    EXPECT_EQ(first.top(), second.top()) << "side by side";
    EXPECT_GE(first.width() - 16, SnippetsListView::kMinimumColumnWidth);
}

TEST(SnippetsPane, TwoDeletionsInQuickSuccessionAreEachUndoable) {
    SnippetsRig r({email, sig, addr});
    const std::vector<std::string> all = r.cardShortcuts();
    r.clickTrash(email);
    ASSERT_NE(r.pane->undoOffer()->banner(), nullptr);
    EXPECT_TRUE(r.pane->undoOffer()->banner()->accessibleName().startsWith(
        QStringLiteral("Deleted \u201C/email\u201D")));
    r.pane->undoOffer()->banner()->undoButton()->click();
    r.settle();
    EXPECT_EQ(r.cardShortcuts(), all);
    r.advance(500ms);
    r.clickTrash(sig);
    r.advance(300ms);
    r.clickTrash(addr);
    ASSERT_TRUE(r.model->lastDeleted());
    EXPECT_EQ(r.model->lastDeleted()->id(), addr.id());
    r.advance(3900ms);
    ASSERT_NE(r.pane->undoOffer()->banner(), nullptr);
    r.pane->undoOffer()->banner()->undoButton()->click();
    r.settle();
    const std::vector<Snippet> stored = r.stored();
    EXPECT_NE(std::find(stored.begin(), stored.end(), addr), stored.end());
    EXPECT_EQ(std::find(stored.begin(), stored.end(), sig), stored.end());
    r.advance(5000ms);
    EXPECT_FALSE(r.model->lastDeleted());
}

TEST(SnippetsPane, KeyboardEditsAndDeletesTheCurrentCard) {
    SnippetsRig r({email, sig});
    r.pane->grid()->setFocus();
    r.pane->grid()->setCurrentIndex(r.pane->cards()->indexOf(sig.id()));
    QTest::keyClick(r.pane->grid(), Qt::Key_F2);
    r.settle();
    ASSERT_NE(r.pane->sheet(), nullptr);
    EXPECT_EQ(r.pane->sheet()->shortcutField()->text(), QStringLiteral("/sig"));
    QTest::keyClick(r.pane->sheet()->shortcutField(), Qt::Key_Escape);
    r.settle();
    r.pane->grid()->setFocus();
    QTest::keyClick(r.pane->grid(), Qt::Key_Delete);
    r.settle();
    EXPECT_EQ(r.cardShortcuts(), std::vector<std::string>{"/email"});
    EXPECT_EQ(r.pane->grid()->accessibleName(), QStringLiteral("Snippets"));
    EXPECT_EQ(r.pane->cards()->index(0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("/email: jo@example.org"));
}

} // namespace
} // namespace orlune::panetest
