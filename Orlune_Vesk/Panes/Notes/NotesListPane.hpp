#pragma once

// moc cannot parse the JSON library under the note record; it needs none of it.
#ifndef Q_MOC_RUN
#include "Core/Async/Subscription.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/LibraryFolderFilter.hpp"
#include "Core/Records/Note.hpp"
#include "Orlune_Vesk/Panes/Notes/UndoOfferWait.hpp"
#endif

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QListView;
class QMenu;
class QStackedWidget;

namespace orlune {

class EmptyStateView;
class FolderFilterBar;
class FolderPicker;
class FoldersViewModel;
class NoteRow;
class NotesListModel;
class NotesSearchCache;
class NotesViewModel;
class OrluneButton;
class SearchField;
class UndoBanner;

// The left column of the notes pane: the header with "New", the folder chips, the search
// field and every visible note as a painted row. A click (or Return on the current row) hands
// the row's note to the caller, which decides what is open and tells the list through
// setSelectedNoteID. Each row's context menu (also the Menu key) pins or unpins, files into a
// folder and deletes; a deletion shows "Deleted note" with Undo for 4 seconds. Every change is
// one model operation started on the main executor and not awaited; the list re-reads the
// models when they announce a change. GUI thread.
class NotesListPane final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const Note&)> onSelect;
        std::function<void()> onNew;
    };

    NotesListPane(std::shared_ptr<NotesViewModel> notes, std::shared_ptr<FoldersViewModel> folders,
                  std::optional<Uuid> selectedNoteID, Actions actions, QWidget* parent = nullptr);
    ~NotesListPane() override;

    void setSelectedNoteID(std::optional<Uuid> id);
    const LibraryFolderFilter& folderFilter() const { return folderFilter_; }
    void setFolderFilter(LibraryFolderFilter filter);

    // The parts, for the notes pane and tests.
    OrluneButton* newButton() const { return newButton_; }
    QListView* list() const { return list_; }
    NotesListModel* rows() const { return rows_; }
    SearchField* searchField() const { return search_; }
    FolderFilterBar* filterBar() const { return filterBar_; }
    EmptyStateView* emptyState() const { return empty_; }
    QWidget* noMatches() const { return noMatches_; }
    UndoBanner* undoBanner() const { return banner_; }
    // The open folder picker, or null.
    FolderPicker* folderPicker() const { return picker_; }
    // Whether the library (controls and results) shows rather than the empty state.
    bool showsLibrary() const;
    // The context menu of the row of `note`, built as it opens (for tests and the Menu key).
    QMenu* makeContextMenu(const Note& note, QWidget* parent);

    // The context menu's actions.
    void togglePin(const Note& note);
    void openFolderPicker(const Note& note);
    void deleteNote(const Note& note);
    void undoDelete();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void notesChanged();
    void refresh();
    void refreshFolders();
    void nameChips();
    void refreshUndo();
    void placeBanner();
    void closeFolderPicker();
    void showContextMenu(const QModelIndex& index, const QPoint& globalPos);
    std::optional<Note> noteAt(const QModelIndex& index) const;

    std::shared_ptr<NotesViewModel> notes_;
    std::shared_ptr<FoldersViewModel> folders_;
    Actions actions_;
    LibraryFolderFilter folderFilter_ = LibraryFolderFilter::all();
    bool searchFocused_ = false;
    bool cacheStale_ = true;
    bool refreshQueued_ = false;

    OrluneButton* newButton_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* emptyPage_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QWidget* library_ = nullptr;
    FolderFilterBar* filterBar_ = nullptr;
    SearchField* search_ = nullptr;
    QStackedWidget* results_ = nullptr;
    QListView* list_ = nullptr;
    NotesListModel* rows_ = nullptr;
    NoteRow* delegate_ = nullptr;
    QWidget* noMatches_ = nullptr;
    UndoBanner* banner_ = nullptr;
    QPointer<QDialog> pickerSheet_;
    FolderPicker* picker_ = nullptr;
    std::optional<Note> movingItem_;
    std::unique_ptr<NotesSearchCache> searchCache_;
    UndoOfferWait undoWait_;
    std::vector<Subscription> observations_;
};

} // namespace orlune
