#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Records/LibraryFolderFilter.hpp"
#include "Core/Records/LibraryLayout.hpp"
#include "OrluneFeatures/Library/DeletionKey.hpp"
#include "OrluneFeatures/Library/LibraryCardData.hpp"
#include "OrluneFeatures/Library/ListChange.hpp"
#include "OrluneUI/Kit/Binding.hpp"
#include "Orlune_Vesk/Panes/Common/PaneCanvas.hpp"
#include "Orlune_Vesk/Panes/History/HistoryOrder.hpp"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QDialog;
class QListView;
class QMenu;
class QShortcut;
class QStackedWidget;

namespace orlune {

class ContentHeader;
class DailyStatsSummary;
class FolderFilterBar;
class FolderPicker;
class FoldersViewModel;
class HistoryListModel;
class HistoryViewModel;
class LayoutSwitcher;
class LibraryCardDelegate;
class NoMatchesRow;
class SearchField;
class UndoBanner;

// The History pane: every saved dictation as a library card under the "History" header with
// its "New" action. An empty history shows the empty state (and nothing else but the storage
// warning); otherwise the day's statistics over all dictations, the folder chips, the search
// field ("Search history", Ctrl+F) and the layout switcher, then the visible dictations of the
// chosen folder and query (pinned first, newest first; the history model's order) in one
// column (list, compact) or two (grid), or the no-matches row.
//
// A card opens its detail when clicked (or with Return); its context menu (also the Menu key)
// offers Copy, Pin or Unpin, Move to folder…, Re-transcribe… and Delete. Every change is one
// history or folders model operation started on the executor and not awaited; the pane shows
// what the models publish. A deletion shows "Deleted dictation" with Undo over the bottom for
// 4 seconds on the executor's clock; the offer ends after that, after an undo, and when the
// pane goes away (switching panes, closing the window), and its end drops only the record it
// was for, never a newer deletion's. The list is model/view: a library of any size costs what
// the shown cards cost. GUI thread; the models outlive the pane.
//
// (No Q_OBJECT: it has no signals, and moc cannot read the records' headers.)
class HistoryListView final : public PaneCanvas {
public:
    static constexpr int kUndoSeconds = 4;

    struct Inputs {
        std::shared_ptr<HistoryViewModel> history;
        std::shared_ptr<FoldersViewModel> folders;
        // The stored library layout, and how to hear of its changes made elsewhere (none: the
        // pane hears only of its own switcher's).
        Binding<LibraryLayout> layout;
        std::function<Subscription(std::function<void()>)> observeLayout;
        std::function<LibraryCardData(const Dictation&)> cardData;
        // The header's "New".
        std::function<void()> onNew;
        // Opens a dictation's detail, as a sheet over `pane`'s window; none: a click opens
        // nothing.
        std::function<void(const Dictation&, QWidget* pane)> onOpenDetail;
        // Opens a dictation's re-transcription the same way; none: the entry does nothing.
        std::function<void(const Dictation&, QWidget* pane)> onReTranscribe;
        bool persistenceDegraded = false;
        // The global shortcut's keys while it is registered ("Ctrl+Shift+Space"), which the
        // empty history names; none: it names the tray instead.
        std::optional<std::string> shortcut;
        // What stands under the header, above the dictations (the recordings kept for "Send
        // again"); none: nothing.
        std::function<QWidget*(QWidget* parent)> makeKeptUploads;
        // Runs the model operations and the undo wait; Executor::main() when null.
        Executor* executor = nullptr;
    };

    explicit HistoryListView(Inputs inputs, QWidget* parent = nullptr);
    ~HistoryListView() override;

    // The entries of a card's context menu, in order, with their symbols.
    struct MenuEntry {
        QString title;
        std::string symbol;
        QString identifier;
    };
    static std::vector<MenuEntry> menuEntries(const Dictation& dictation);

    // Presentation state and parts, for the window and tests.
    const LibraryFolderFilter& folderFilter() const { return folderFilter_; }
    void setFolderFilter(LibraryFolderFilter filter);
    const std::string& searchText() const { return searchText_; }
    void setSearchText(std::string text);
    bool showsLibrary() const;
    bool showsNoMatches() const;
    ContentHeader* header() const { return header_; }
    QListView* list() const { return list_; }
    HistoryListModel* listModel() const { return listModel_; }
    LibraryCardDelegate* delegate() const { return delegate_; }
    SearchField* searchField() const { return search_; }
    FolderFilterBar* folderBar() const { return folderBar_; }
    LayoutSwitcher* layoutSwitcher() const { return layoutSwitcher_; }
    DailyStatsSummary* stats() const { return stats_; }
    QWidget* emptyState() const { return empty_; }
    QWidget* degradedBanner() const { return degraded_; }
    UndoBanner* undoBanner() const { return undo_; }
    // The folder picker while "Move to folder…" is open.
    FolderPicker* folderPicker() const { return picker_; }
    // Builds the context menu of `dictation` (the caller owns it).
    QMenu* makeContextMenu(const Dictation& dictation, QWidget* parent);

    // The menu's actions.
    void copy(const Dictation& dictation);
    void togglePin(const Dictation& dictation);
    void moveToFolder(const Dictation& dictation);
    void reTranscribe(const Dictation& dictation);
    void remove(const Dictation& dictation);
    void openDetail(const Dictation& dictation);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyLook();
    // The history changed: order, statistics, then the visible rows.
    void refresh();
    void refreshVisible(bool sourceChanged);
    // The list changed by one dictation: only that row moves.
    void refreshVisible(const ListChange& change);
    // The day's figures: counted again over the whole list, or after one change.
    void refreshStats(const std::optional<ListChange>& change);
    void refreshFolders();
    void refreshLayout();
    double gridCellWidth() const;
    void refreshUndo();
    void placeUndo();
    void closePicker();
    void run(std::function<Task<void>()> operation);
    Executor& executor() const;

    Inputs inputs_;
    HistoryOrder order_;
    // The order follows the history's list (it was given the list once).
    bool ordered_ = false;
    // What the figures are counted from: today's dictations and one stub of every other day,
    // as of `statsDay_`.
    std::vector<Dictation> counted_;
    std::unordered_set<std::int64_t> countedDays_;
    std::int64_t statsDay_ = 0;
    LibraryFolderFilter folderFilter_;
    std::string searchText_;
    bool searchFocused_ = false;

    ContentHeader* header_;
    QWidget* degraded_ = nullptr;
    QStackedWidget* pages_;
    QWidget* empty_;
    QWidget* library_;
    DailyStatsSummary* stats_;
    FolderFilterBar* folderBar_;
    SearchField* search_;
    LayoutSwitcher* layoutSwitcher_;
    QStackedWidget* results_;
    QListView* list_;
    HistoryListModel* listModel_;
    LibraryCardDelegate* delegate_;
    NoMatchesRow* noMatches_;
    QShortcut* find_;
    UndoBanner* undo_ = nullptr;
    std::optional<DeletionKey> undoKey_;
    std::optional<Handle<void>> undoWait_;
    QPointer<QDialog> pickerSheet_;
    FolderPicker* picker_ = nullptr;
    std::optional<Uuid> movingID_;
    std::vector<Subscription> observations_;
};

} // namespace orlune
