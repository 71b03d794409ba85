#include "OrluneFeatures/Library/DictionaryViewModel.hpp"
#include "OrluneFeatures/Library/SnippetsViewModel.hpp"
#include "OrluneFeatures/Library/StyleViewModel.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/UndoBanner.hpp"
#include "Orlune_Vesk/Panes/Dictionary/DictionaryPaneView.hpp"
#include "Orlune_Vesk/Panes/Dictionary/WordFormSheet.hpp"
#include "Orlune_Vesk/Panes/Dictionary/WordListModel.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneUndoOffer.hpp"
#include "Orlune_Vesk/Panes/Snippets/SnippetsListView.hpp"
#include "Orlune_Vesk/Panes/Styles/StylePaneView.hpp"
#include "tests/Orlune_Vesk/MainWindow/WindowRig.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace orlune::windowtest {
namespace {

using namespace std::chrono_literals;

// The library answers from worker threads: settles until `done` holds (or ten seconds pass).
template <class Done>
bool settleUntil(WindowRig& r, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        r.settle();
    }
    return done();
}

// The three panes as the application mounts them, over the real workspace.
TEST(PersonalizationPanesInTheWindow, EachPaneIsMountedOverTheWorkspacesViewModels) {
    WindowRig r;
    MainWindowView& window = r.open();
    window.selectPane(Pane::dictionary);
    r.settle();
    EXPECT_NE(qobject_cast<DictionaryPaneView*>(window.paneView()), nullptr);
    window.selectPane(Pane::snippets);
    r.settle();
    EXPECT_NE(qobject_cast<SnippetsListView*>(window.paneView()), nullptr);
    window.selectPane(Pane::style);
    r.settle();
    EXPECT_NE(qobject_cast<StylePaneView*>(window.paneView()), nullptr);
}

TEST(PersonalizationPanesInTheWindow, AWordAddedIsStoredAndSwitchingPagesEndsItsDeletionsUndo) {
    WindowRig r;
    MainWindowView& window = r.open();
    window.selectPane(Pane::dictionary);
    r.settle();
    auto* pane = qobject_cast<DictionaryPaneView*>(window.paneView());
    ASSERT_NE(pane, nullptr);
    pane->openAddSheet();
    r.settle();
    QTest::keyClicks(pane->sheet()->termField(), "Orlune");
    pane->sheet()->saveButton()->click();
    const std::shared_ptr<DictionaryViewModel> dictionary = r.model->dictionary();
    ASSERT_TRUE(settleUntil(r, [&] { return dictionary->words().size() == 1; }));
    EXPECT_EQ(dictionary->words()[0].term, "Orlune");

    pane->deleteWord(dictionary->words()[0]);
    ASSERT_TRUE(settleUntil(r, [&] { return dictionary->lastDeleted().has_value(); }));
    EXPECT_TRUE(dictionary->words().empty());
    ASSERT_NE(pane->undoOffer()->banner(), nullptr);
    window.selectPane(Pane::snippets);
    EXPECT_TRUE(settleUntil(r, [&] { return !dictionary->lastDeleted(); }));
}

} // namespace
} // namespace orlune::windowtest
