// The History pane over the real workspace and its SQLite library: the empty and library
// presentations, the folder filter × search × pin order, the card menu reaching the models,
// delete and undo within and after four seconds of virtual time, and the layouts.

#include "Core/Stats/DailyStats.hpp"
#include "Core/Time/CalendarDay.hpp"
#include "OrluneUI/Content/Library/DailyStatsSummary.hpp"
#include "OrluneUI/Content/Library/LibraryCardDelegate.hpp"
#include "OrluneUI/Kit/FolderFilterBar.hpp"
#include "OrluneUI/Kit/FolderPicker.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/LayoutSwitcher.hpp"
#include "OrluneUI/Kit/SearchField.hpp"
#include "OrluneUI/Kit/SegmentedTrack.hpp"
#include "OrluneUI/Kit/UndoBanner.hpp"
#include "Orlune_Vesk/Panes/Common/ContentHeader.hpp"
#include "Orlune_Vesk/Panes/History/HistoryListModel.hpp"
#include "tests/Orlune_Vesk/Panes/History/HistoryRig.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>

namespace orlune::historytest {
namespace {

using namespace std::chrono_literals;

QAction* entry(QMenu* menu, const char* identifier) {
    for (QAction* action : menu->actions()) {
        if (action->objectName() == identifier) {
            return action;
        }
    }
    return nullptr;
}

void trigger(HistoryRig& r, const Dictation& d, const char* identifier) {
    std::unique_ptr<QMenu> menu(r.pane->makeContextMenu(d, r.pane));
    QAction* action = entry(menu.get(), identifier);
    ASSERT_NE(action, nullptr) << identifier;
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    r.rig.settle();
}

TEST(HistoryPaneStates, AnEmptyHistoryShowsTheHeaderAndTheEmptyStateOnly) {
    HistoryRig r;
    HistoryListView& pane = r.open();
    EXPECT_FALSE(pane.showsLibrary());
    EXPECT_TRUE(pane.emptyState()->isVisible());
    EXPECT_TRUE(pane.header()->isVisible());
    EXPECT_EQ(pane.degradedBanner(), nullptr);
    for (QWidget* hidden :
         {static_cast<QWidget*>(pane.stats()), static_cast<QWidget*>(pane.folderBar()),
          static_cast<QWidget*>(pane.searchField()), static_cast<QWidget*>(pane.list())}) {
        EXPECT_FALSE(hidden->isVisible());
    }
    // Ctrl+F has no search field to go to.
    r.root.activateWindow();
    QTest::keyClick(&r.root, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(pane.searchField()->field()->hasFocus());
    // "New" is the window's new-dictation action.
    QTest::keyClick(&r.root, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(r.newPressed, 1);
}

TEST(HistoryPaneStates, FolderFilterSearchAndPinsDecideTheCardsAndTheirOrder) {
    Folder work{Uuid::random(), "Work", Date::fromSecondsSinceReferenceDate(700'000'000), 0};
    Dictation oldPinned = dictation("the oak frame order", 300);
    oldPinned.pinned = true;
    Dictation framer = dictation("call the framer", 60);
    Dictation filed = dictation("buy more OAK stain", 120);
    filed.folderID = work.id;
    Dictation van = dictation("book the van", 10, "Book the van.");
    HistoryRig r;
    HistoryListView& pane = r.open({oldPinned, framer, filed, van}, {work});
    ASSERT_TRUE(pane.showsLibrary());

    struct Case {
        const char* name;
        LibraryFolderFilter filter;
        std::string search;
        std::vector<Uuid> expected;
    };
    const std::vector<Case> cases{
        {"everything: pinned first, then newest first",
         LibraryFolderFilter::all(),
         "",
         {oldPinned.id, van.id, framer.id, filed.id}},
        {"a folder", LibraryFolderFilter::folder(work.id), "", {filed.id}},
        {"unfiled", LibraryFolderFilter::unfiled(), "", {oldPinned.id, van.id, framer.id}},
        {"capital letters find lower case",
         LibraryFolderFilter::all(),
         "OAK",
         {oldPinned.id, filed.id}},
        {"the cleaned text is searched", LibraryFolderFilter::all(), "van.", {van.id}},
        {"spaces only show the folder's all",
         LibraryFolderFilter::unfiled(),
         "   ",
         {oldPinned.id, van.id, framer.id}},
        {"filter and query together", LibraryFolderFilter::unfiled(), "oak", {oldPinned.id}},
        {"nothing matches", LibraryFolderFilter::folder(work.id), "framer", {}},
    };
    for (const Case& c : cases) {
        pane.setFolderFilter(c.filter);
        pane.setSearchText(c.search);
        r.rig.settle();
        EXPECT_EQ(r.shown(), c.expected) << c.name;
        // The history model's own rule gives the same rows.
        std::vector<Uuid> byModel;
        for (const Dictation& d : r.history()->visibleDictations(c.filter, c.search)) {
            byModel.push_back(d.id);
        }
        EXPECT_EQ(byModel, c.expected) << c.name;
        EXPECT_EQ(pane.showsNoMatches(), c.expected.empty()) << c.name;
        // The statistics and the controls stay, and count every dictation.
        EXPECT_TRUE(pane.stats()->isVisible()) << c.name;
        EXPECT_TRUE(pane.searchField()->isVisible()) << c.name;
        const DailyStatsSummary::Inputs& counted = pane.stats()->inputs();
        const DailyStats shown =
            DailyStats::compute(counted.dictations, counted.day, CalendarDay::systemZone());
        const DailyStats whole =
            DailyStats::compute(r.history()->dictations(), counted.day, CalendarDay::systemZone());
        EXPECT_EQ(shown.wordsToday, whole.wordsToday) << c.name;
        EXPECT_EQ(shown.secondsSavedToday, whole.secondsSavedToday) << c.name;
        EXPECT_EQ(shown.streakDays, whole.streakDays) << c.name;
    }

    // Typing into the field is the same query; Ctrl+F goes there first.
    pane.setFolderFilter(LibraryFolderFilter::all());
    pane.setSearchText("");
    r.root.activateWindow();
    QTest::keyClick(&r.root, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(pane.searchField()->field()->hasFocus());
    QTest::keyClicks(pane.searchField()->field(), "Framer");
    r.rig.settle();
    EXPECT_EQ(pane.searchText(), "Framer");
    EXPECT_EQ(r.shown(), (std::vector<Uuid>{framer.id}));

    // Pinning the newest unpinned one puts it before newer unpinned ones, after the pin.
    pane.setSearchText("");
    trigger(r, framer, "history.pin");
    EXPECT_EQ(r.shown(), (std::vector<Uuid>{framer.id, oldPinned.id, van.id, filed.id}));
}

// A new take, an edit, a pin and a deletion each change one row: the list model inserts,
// updates, moves or removes that row and is never reset, and what it shows, in its order, and
// the day's figures are what a fresh look at the whole history gives.
TEST(HistoryPaneStates, OneChangedDictationChangesOneRow) {
    Dictation older = dictation("older words", 120);
    Dictation old = dictation("old words", 60);
    Dictation pinned = dictation("pinned words", 300);
    pinned.pinned = true;
    HistoryRig r;
    HistoryListView& pane = r.open({older, old, pinned});
    HistoryListModel& model = *pane.listModel();
    int resets = 0;
    int inserted = 0;
    int removed = 0;
    int changed = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    const auto shownByTheRule = [&r] {
        std::vector<Uuid> ids;
        for (const Dictation& d : r.history()->visibleDictations(LibraryFolderFilter::all(), "")) {
            ids.push_back(d.id);
        }
        return ids;
    };
    const auto countedToday = [&pane, &r] {
        const DailyStatsSummary::Inputs& counted = pane.stats()->inputs();
        return std::pair(
            DailyStats::compute(counted.dictations, counted.day, CalendarDay::systemZone())
                .wordsToday,
            DailyStats::compute(r.history()->dictations(), counted.day, CalendarDay::systemZone())
                .wordsToday);
    };

    // A take saved now joins below the pin, as the only inserted row.
    const Dictation fresh = dictation("fresh take words", 0);
    spawn(r.rig.main, r.rig.model->store()->saveDictation(fresh));
    r.rig.settle();
    spawn(r.rig.main, r.history()->insertSaved(fresh.id));
    r.rig.settle();
    EXPECT_EQ(r.shown(), (std::vector<Uuid>{pinned.id, fresh.id, old.id, older.id}));
    EXPECT_EQ(r.shown(), shownByTheRule());
    EXPECT_EQ(inserted, 1);
    const auto [figure, whole] = countedToday();
    EXPECT_EQ(figure, whole);

    // An edit in place, then a pin that moves the row, then a deletion.
    spawn(r.rig.main, r.history()->rename("Renamed", r.stored(old.id)));
    r.rig.settle();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(pane.listModel()->dictations()[2].title, std::optional<std::string>("Renamed"));
    trigger(r, r.stored(older.id), "history.pin");
    EXPECT_EQ(r.shown(), shownByTheRule());
    EXPECT_EQ(r.shown().front(), older.id);
    trigger(r, r.stored(fresh.id), "history.delete");
    EXPECT_EQ(r.shown(), shownByTheRule());
    EXPECT_EQ(r.shown().size(), 3u);
    EXPECT_EQ(countedToday().first, countedToday().second);
    EXPECT_EQ(resets, 0) << "the whole list was taken again";
    EXPECT_GE(removed, 2);
}

TEST(HistoryCardMenu, EntriesAndTheirSymbolsFollowThePin) {
    Dictation unpinned = dictation("a", 1);
    Dictation pinned = dictation("b", 1);
    pinned.pinned = true;
    const auto titles = [](const Dictation& d) {
        std::vector<std::pair<QString, std::string>> out;
        for (const auto& e : HistoryListView::menuEntries(d)) {
            out.emplace_back(e.title, e.symbol);
        }
        return out;
    };
    using P = std::pair<QString, std::string>;
    EXPECT_EQ(titles(unpinned),
              (std::vector<P>{{"Copy", "doc.on.doc"},
                              {"Pin", "pin"},
                              {"Move to folder\u2026", "folder"},
                              {"Re-transcribe\u2026", "arrow.triangle.2.circlepath"},
                              {"Delete", "trash"}}));
    EXPECT_EQ(titles(pinned)[1], (P{"Unpin", "pin.slash"}));
}

TEST(HistoryCardMenu, EveryEntryReachesItsModel) {
    Folder work{Uuid::random(), "Work", Date::fromSecondsSinceReferenceDate(700'000'000), 0};
    Dictation reverted = dictation("um call the framer", 5, "Call the framer.");
    reverted.rewriteDecision = RewriteDecision::reverted;
    Dictation polished = dictation("book the van", 3, "Book the van.");
    polished.folderID = work.id;
    HistoryRig r;
    r.open({reverted, polished}, {work});

    // Copy: the text the card shows, the spoken words when the rewrite was reverted.
    trigger(r, r.stored(reverted.id), "history.copy");
    trigger(r, r.stored(polished.id), "history.copy");
    EXPECT_EQ(r.clipboard->texts,
              (std::vector<std::string>{"um call the framer", "Book the van."}));

    trigger(r, r.stored(polished.id), "history.pin");
    EXPECT_TRUE(r.stored(polished.id).pinned);
    trigger(r, r.stored(polished.id), "history.pin");
    EXPECT_FALSE(r.stored(polished.id).pinned);

    trigger(r, r.stored(reverted.id), "history.reTranscribe");
    ASSERT_EQ(r.reTranscribed.size(), 1u);
    EXPECT_EQ(r.reTranscribed[0].id, reverted.id);

    // Move: the picker shows the current folder; "Unfiled" passes no folder.
    trigger(r, r.stored(polished.id), "history.move");
    FolderPicker* picker = r.pane->folderPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->model().inputs().selectedFolderID, work.id);
    ASSERT_FALSE(picker->destinationRows().empty());
    test::pressAccessibly(picker->destinationRows().front());
    r.rig.settle();
    EXPECT_EQ(r.stored(polished.id).folderID, std::nullopt);
    EXPECT_EQ(r.pane->folderPicker(), nullptr);

    trigger(r, r.stored(reverted.id), "history.delete");
    EXPECT_FALSE(r.listed(reverted.id));
    ASSERT_NE(r.pane->undoBanner(), nullptr);
    EXPECT_EQ(r.history()->lastDeleted()->id, reverted.id);
}

TEST(HistoryCardMenu, AClickOrReturnOpensTheCardsDetail) {
    Dictation d = dictation("call the framer", 5);
    HistoryRig r;
    HistoryListView& pane = r.open({d});
    QListView* list = pane.list();
    const QModelIndex first = pane.listModel()->index(0);
    const QRect row = list->visualRect(first);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    r.rig.settle();
    ASSERT_EQ(r.detailsOpened.size(), 1u);
    EXPECT_EQ(r.detailsOpened[0].id, d.id);
    list->setFocus();
    list->setCurrentIndex(first);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(r.detailsOpened.size(), 2u);
}

TEST(HistoryUndo, UndoWithinFourSecondsBringsTheDictationBack) {
    Dictation d = dictation("call the framer", 5);
    HistoryRig r;
    r.open({d});
    trigger(r, d, "history.delete");
    ASSERT_NE(r.pane->undoBanner(), nullptr);
    EXPECT_TRUE(r.shown().empty());
    r.rig.advance(3900ms);
    ASSERT_NE(r.pane->undoBanner(), nullptr);
    test::pressAccessibly(r.pane->undoBanner()->undoButton());
    r.rig.settle();
    EXPECT_TRUE(r.listed(d.id));
    EXPECT_EQ(r.shown(), (std::vector<Uuid>{d.id}));
    EXPECT_EQ(r.pane->undoBanner(), nullptr);
    EXPECT_FALSE(r.history()->lastDeleted().has_value());
}

TEST(HistoryUndo, AfterFourSecondsTheOfferIsGoneAndNothingCanBeRestored) {
    Dictation d = dictation("call the framer", 5);
    HistoryRig r;
    r.open({d});
    trigger(r, d, "history.delete");
    r.rig.advance(4000ms);
    EXPECT_EQ(r.pane->undoBanner(), nullptr);
    EXPECT_FALSE(r.history()->lastDeleted().has_value());
    // An undo asked for now has nothing to bring back.
    spawn(r.rig.main, r.history()->undoDelete());
    r.rig.settle();
    EXPECT_FALSE(r.listed(d.id));
}

TEST(HistoryUndo, LeavingThePaneEndsTheOffer) {
    Dictation d = dictation("call the framer", 5);
    HistoryRig r;
    r.open({d});
    trigger(r, d, "history.delete");
    ASSERT_TRUE(r.history()->lastDeleted().has_value());
    r.close();
    r.rig.settle();
    EXPECT_FALSE(r.history()->lastDeleted().has_value());
}

TEST(HistoryUndo, AnEarlierOffersEndLeavesTheNewerDeletionItsOwnFourSeconds) {
    Dictation first = dictation("call the framer", 5);
    Dictation second = dictation("book the van", 4);
    HistoryRig r;
    r.open({first, second});
    trigger(r, first, "history.delete");
    r.rig.advance(3000ms);
    trigger(r, second, "history.delete");
    // The first wait was cancelled and dropped only its own record.
    ASSERT_TRUE(r.history()->lastDeleted().has_value());
    EXPECT_EQ(r.history()->lastDeleted()->id, second.id);
    ASSERT_NE(r.pane->undoBanner(), nullptr);
    r.rig.advance(3900ms);
    ASSERT_NE(r.pane->undoBanner(), nullptr);
    test::pressAccessibly(r.pane->undoBanner()->undoButton());
    r.rig.settle();
    EXPECT_TRUE(r.listed(second.id));
    EXPECT_FALSE(r.listed(first.id));
}

TEST(HistoryLayouts, ListAndCompactStackOneColumnAndGridTwo) {
    HistoryRig r;
    std::vector<Dictation> ds;
    for (int i = 0; i < 6; ++i) {
        ds.push_back(dictation("dictation number " + std::to_string(i), i));
    }
    HistoryListView& pane = r.open(ds);
    struct Case {
        LibraryLayout layout;
        bool twoColumns;
    };
    for (const Case c : {Case{LibraryLayout::list, false}, Case{LibraryLayout::compact, false},
                         Case{LibraryLayout::grid, true}, Case{LibraryLayout::list, false}}) {
        // A click on the switcher's segment, as the user makes it.
        const std::size_t segment = static_cast<std::size_t>(c.layout);
        pane.layoutSwitcher()->widget()->segments().at(segment)->click();
        r.rig.settle();
        EXPECT_EQ(r.layout, c.layout);
        EXPECT_EQ(pane.delegate()->layout(), c.layout);
        const QRect a = pane.list()->visualRect(pane.listModel()->index(0));
        const QRect b = pane.list()->visualRect(pane.listModel()->index(1));
        EXPECT_EQ(a.top() == b.top(), c.twoColumns) << static_cast<int>(c.layout);
        EXPECT_GT(a.width(), 10);
    }
}

} // namespace
} // namespace orlune::historytest
