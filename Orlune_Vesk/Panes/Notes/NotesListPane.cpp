#include "Orlune_Vesk/Panes/Notes/NotesListPane.hpp"

#include "Core/Async/Executor.hpp"
#include "OrluneFeatures/Library/FoldersViewModel.hpp"
#include "OrluneFeatures/Library/NotesViewModel.hpp"
#include "OrluneUI/Kit/EmptyStateView.hpp"
#include "OrluneUI/Kit/FolderChip.hpp"
#include "OrluneUI/Kit/FolderFilterBar.hpp"
#include "OrluneUI/Kit/FolderPicker.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitShortcuts.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"
#include "OrluneUI/Kit/SearchField.hpp"
#include "OrluneUI/Kit/UndoBanner.hpp"
#include "Orlune_Vesk/Panes/Common/ContentHeader.hpp"
#include "Orlune_Vesk/Panes/Common/NoMatchesRow.hpp"
#include "Orlune_Vesk/Panes/Notes/NoteRow.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesListModel.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesSearchCache.hpp"

#include <QContextMenuEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace orlune {
namespace {

Executor& executorOf(const QWidget* widget) {
    Executor* executor = KitEnvironment::executor(widget);
    return executor != nullptr ? *executor : Executor::main();
}

// The rows' scroll view, its rows inset 16 points from every edge with the 4-point spacing.
class RowsView final : public QListView {
public:
    explicit RowsView(QWidget* parent)
        : QListView(parent) {
        setViewportMargins(12, 12, 12, 12);
    }
};

// The folder picker's sheet, on the canvas colour.
class FolderSheet final : public QDialog {
public:
    explicit FolderSheet(QWidget* parent)
        : QDialog(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(),
                         OrluneColors::background.resolve(KitEnvironment::appearance(this)));
    }
};

} // namespace

NotesListPane::NotesListPane(std::shared_ptr<NotesViewModel> notes,
                             std::shared_ptr<FoldersViewModel> folders,
                             std::optional<Uuid> selectedNoteID, Actions actions, QWidget* parent)
    : QWidget(parent)
    , notes_(std::move(notes))
    , folders_(std::move(folders))
    , actions_(std::move(actions))
    , searchCache_(std::make_unique<NotesSearchCache>()) {
    KitAccessibility::setIdentifier(this, QStringLiteral("notes.list"));
    KitAccessibility::setLabel(this, QStringLiteral("Notes"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new ContentHeader(
        QStringLiteral("Notes"), QStringLiteral("New"),
        [this] {
            if (actions_.onNew) {
                actions_.onNew();
            }
        },
        this);
    newButton_ = header->actionButton();
    // The header's title would give all its room to the stretch beside it in this narrow
    // column: it keeps the width of its word.
    header->titleLabel()->setMinimumWidth(
        QFontMetrics(OrluneFonts::headlineLarge()).horizontalAdvance(QStringLiteral("Notes")) + 2);
    column->addWidget(header);

    pages_ = new QStackedWidget(this);
    column->addWidget(pages_, 1);
    empty_ = new EmptyStateView("note.text", QStringLiteral("No notes yet"),
                                QStringLiteral("Jot something down, or continue a dictation into a "
                                               "note."),
                                std::nullopt, {}, nullptr);
    KitAccessibility::setIdentifier(empty_, QStringLiteral("notes.empty"));
    emptyPage_ = new QWidget(pages_);
    auto* centred = new QVBoxLayout(emptyPage_);
    centred->addWidget(empty_, 0, Qt::AlignVCenter);
    pages_->addWidget(emptyPage_);

    library_ = new QWidget(pages_);
    auto* libraryColumn = new QVBoxLayout(library_);
    libraryColumn->setContentsMargins(0, 0, 0, 0);
    libraryColumn->setSpacing(0);
    auto* controls = new QWidget(library_);
    auto* controlsColumn = new QVBoxLayout(controls);
    controlsColumn->setContentsMargins(0, 8, 0, 12);
    controlsColumn->setSpacing(12);
    filterBar_ = new FolderFilterBar(
        folders_->folders(),
        Binding<LibraryFolderFilter>{[this] { return folderFilter_; },
                                     [this](const LibraryFolderFilter& f) { setFolderFilter(f); }},
        [](const LibraryFolderFilter&) {}, controls);
    KitAccessibility::setIdentifier(filterBar_, QStringLiteral("notes.folders"));
    // The pane's canvas shows through.
    filterBar_->viewport()->setAutoFillBackground(false);
    if (QWidget* chips = filterBar_->widget()) {
        chips->setAutoFillBackground(false);
    }
    KitAccessibility::setLabel(filterBar_, QStringLiteral("Folders"));
    nameChips();
    controlsColumn->addWidget(filterBar_);
    search_ = new SearchField(
        Binding<std::string>{[this] { return notes_->searchText(); },
                             [this](const std::string& text) { notes_->setSearchText(text); }},
        QStringLiteral("Search notes"),
        Binding<bool>{[this] { return searchFocused_; },
                      [this](const bool& focused) { searchFocused_ = focused; }},
        controls);
    KitAccessibility::setIdentifier(search_->field(), QStringLiteral("notes.search"));
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(22, 0, 22, 0);
    searchRow->addWidget(search_);
    controlsColumn->addLayout(searchRow);
    libraryColumn->addWidget(controls);
    // Ctrl+F reaches the search field only while the library shows.
    KitShortcuts::installFind(controls, [this] {
        searchFocused_ = true;
        search_->field()->setFocus(Qt::ShortcutFocusReason);
    });

    results_ = new QStackedWidget(library_);
    libraryColumn->addWidget(results_, 1);
    rows_ = new NotesListModel(this);
    list_ = new RowsView(results_);
    list_->setObjectName(QStringLiteral("notes.rows"));
    list_->setAccessibleName(QStringLiteral("Notes"));
    list_->setModel(rows_);
    delegate_ = new NoteRow(list_);
    list_->setItemDelegate(delegate_);
    list_->setUniformItemSizes(true);
    list_->setSpacing(4);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setMouseTracking(true);
    // Like the kit's buttons, the list takes the focus from the keyboard, not from clicks.
    list_->setFocusPolicy(Qt::TabFocus);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The row's menu from the keyboard: the Menu key, or Shift+F10 where there is none.
    KitShortcuts::installMenuKey(list_);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->installEventFilter(this);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (const std::optional<Note> note = noteAt(index); note && actions_.onSelect) {
            actions_.onSelect(*note);
        }
    });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        showContextMenu(list_->indexAt(pos), list_->viewport()->mapToGlobal(pos));
    });
    PlatformLook::applyToWidget(list_, KitEnvironment::appearance(this));
    results_->addWidget(list_);
    noMatches_ = new NoMatchesRow(results_);
    results_->addWidget(noMatches_);
    pages_->addWidget(library_);

    banner_ = new UndoBanner(
        QStringLiteral("Deleted note"), [this] { undoDelete(); }, this);
    KitAccessibility::setIdentifier(banner_, QStringLiteral("notes.undo"));
    banner_->hide();

    rows_->setSelectedID(selectedNoteID);
    observations_.push_back(
        notes_->observe(NotesViewModel::Property::notes, [this] { notesChanged(); }));
    observations_.push_back(
        notes_->observe(NotesViewModel::Property::searchText, [this] { refresh(); }));
    observations_.push_back(
        notes_->observe(NotesViewModel::Property::lastDeleted, [this] { refreshUndo(); }));
    observations_.push_back(
        folders_->observe(FoldersViewModel::Property::folders, [this] { refreshFolders(); }));
    observations_.push_back(
        folders_->observe(FoldersViewModel::Property::lastDeleted, [this] { refreshFolders(); }));
    refresh();
    refreshUndo();
}

NotesListPane::~NotesListPane() {
    observations_.clear();
    closeFolderPicker();
    // Leaving the list ends the undo offer: the wait's end drops its record.
}

void NotesListPane::nameChips() {
    // All, Unfiled, then one chip per folder, as the bar orders them.
    const std::vector<FolderChip*> chips = filterBar_->chips();
    const std::vector<Folder>& folders = folders_->folders();
    for (std::size_t i = 0; i < chips.size(); ++i) {
        QString identifier = QStringLiteral("notes.folder.all");
        if (i == 1) {
            identifier = QStringLiteral("notes.folder.unfiled");
        } else if (i >= 2 && i - 2 < folders.size()) {
            identifier = QStringLiteral("notes.folder.") +
                         QString::fromStdString(folders[i - 2].id.uuidString());
        }
        KitAccessibility::setIdentifier(chips[i], identifier);
    }
}

void NotesListPane::setSelectedNoteID(std::optional<Uuid> id) {
    rows_->setSelectedID(id);
}

void NotesListPane::setFolderFilter(LibraryFolderFilter filter) {
    if (filter == folderFilter_) {
        return;
    }
    folderFilter_ = std::move(filter);
    filterBar_->refresh();
    refresh();
}

bool NotesListPane::showsLibrary() const {
    return pages_->currentWidget() == library_;
}

void NotesListPane::notesChanged() {
    // The cache points into the list the model just replaced: it is made again before any
    // use. The rows follow in a turn of their own, so a reload that lands while the user types
    // is not added to the model's own work in one long turn.
    cacheStale_ = true;
    if (refreshQueued_) {
        return;
    }
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshQueued_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void NotesListPane::refresh() {
    if (cacheStale_) {
        searchCache_->setNotes(notes_->notes());
        cacheStale_ = false;
    }
    const bool any = !notes_->notes().empty();
    pages_->setCurrentWidget(any ? library_ : emptyPage_);
    if (!any) {
        rows_->setNotes({});
        return;
    }
    search_->refresh();
    rows_->setNotes(searchCache_->visibleNotes(folderFilter_, notes_->searchText()));
    results_->setCurrentWidget(rows_->rowCount() == 0 ? noMatches_ : static_cast<QWidget*>(list_));
}

void NotesListPane::refreshFolders() {
    filterBar_->setFolders(folders_->folders());
    nameChips();
    if (picker_ != nullptr && movingItem_) {
        FolderPickerInputs inputs = picker_->model().inputs();
        inputs.folders = folders_->folders();
        inputs.lastDeleted = folders_->lastDeleted()
                                 ? std::optional<Folder>(folders_->lastDeleted()->folder)
                                 : std::nullopt;
        picker_->update(std::move(inputs));
    }
}

void NotesListPane::refreshUndo() {
    const std::weak_ptr<NotesViewModel> weak = notes_;
    undoWait_.follow(notes_->lastDeleted() ? notes_->lastDeletedKey() : std::nullopt,
                     executorOf(this), [weak](DeletionKey key) {
                         if (const auto model = weak.lock()) {
                             model->clearLastDeleted(key);
                         }
                     });
    const bool shows = notes_->lastDeleted().has_value();
    banner_->setVisible(shows);
    if (shows) {
        placeBanner();
        banner_->raise();
    }
}

void NotesListPane::placeBanner() {
    const QSize hint = banner_->sizeHint();
    const int width = std::max(0, this->width() - 44);
    banner_->setGeometry(22, height() - 22 - hint.height(), width, hint.height());
}

void NotesListPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBanner();
}

bool NotesListPane::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        PlatformLook::applyToWidget(list_, KitEnvironment::appearance(this));
    }
    return QWidget::event(event);
}

bool NotesListPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = list_->currentIndex();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
             key->key() == Qt::Key_Space) &&
            current.isValid()) {
            if (const std::optional<Note> note = noteAt(current); note && actions_.onSelect) {
                actions_.onSelect(*note);
            }
            return true;
        }
    }
    if (watched == list_ && event->type() == QEvent::ContextMenu) {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        if (menu->reason() == QContextMenuEvent::Keyboard) {
            const QModelIndex current = list_->currentIndex();
            const QRect rect = list_->visualRect(current);
            showContextMenu(current, list_->viewport()->mapToGlobal(rect.center()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<Note> NotesListPane::noteAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rows_->rowCount()) {
        return std::nullopt;
    }
    return rows_->notes()[static_cast<std::size_t>(index.row())];
}

QMenu* NotesListPane::makeContextMenu(const Note& note, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("notes.rowMenu"));
    menu->setAccessibleName(QStringLiteral("Note actions"));
    QAction* pin = menu->addAction(note.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
                                   [this, note] { togglePin(note); });
    pin->setObjectName(QStringLiteral("notes.pin"));
    PlatformLook::setSymbol(pin, note.pinned ? "pin.slash" : "pin");
    QAction* move = menu->addAction(QStringLiteral("Move to folder\u2026"),
                                    [this, note] { openFolderPicker(note); });
    move->setObjectName(QStringLiteral("notes.move"));
    PlatformLook::setSymbol(move, "folder");
    QAction* remove = menu->addAction(QStringLiteral("Delete"), [this, note] { deleteNote(note); });
    remove->setObjectName(QStringLiteral("notes.delete"));
    PlatformLook::setSymbol(remove, "trash");
    PlatformLook::applyToMenu(menu, KitEnvironment::appearance(this));
    return menu;
}

void NotesListPane::showContextMenu(const QModelIndex& index, const QPoint& globalPos) {
    const std::optional<Note> note = noteAt(index);
    if (!note) {
        return;
    }
    QMenu* menu = makeContextMenu(*note, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void NotesListPane::togglePin(const Note& note) {
    // By id: the model reads the stored note at its turn, so a pending editor save is kept.
    spawn(executorOf(this), notes_->togglePin(note));
}

void NotesListPane::deleteNote(const Note& note) {
    spawn(executorOf(this), notes_->delete_(note));
}

void NotesListPane::undoDelete() {
    spawn(executorOf(this), notes_->undoDelete());
}

void NotesListPane::openFolderPicker(const Note& note) {
    closeFolderPicker();
    movingItem_ = note;
    auto* sheet = new FolderSheet(this);
    sheet->setObjectName(QStringLiteral("notes.folderSheet"));
    sheet->setAccessibleName(QStringLiteral("Move to folder"));
    sheet->setWindowTitle(QStringLiteral("Move to folder"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);

    const std::weak_ptr<NotesViewModel> weakNotes = notes_;
    const std::weak_ptr<FoldersViewModel> weakFolders = folders_;
    Executor* executor = &executorOf(this);
    FolderPickerInputs inputs;
    inputs.folders = folders_->folders();
    inputs.selectedFolderID = note.folderID;
    inputs.onCreate = [weakFolders, executor](const std::string& name) {
        if (const auto folders = weakFolders.lock()) {
            spawn(*executor, folders->create(name));
        }
    };
    inputs.onRename = [weakFolders, executor](const Folder& folder, const std::string& name) {
        if (const auto folders = weakFolders.lock()) {
            spawn(*executor, folders->rename(folder, name));
        }
    };
    inputs.onDelete = [weakFolders, executor](const Folder& folder) {
        if (const auto folders = weakFolders.lock()) {
            spawn(*executor, folders->delete_(folder));
        }
    };
    inputs.onAssign = [weakNotes, executor, note](const std::optional<Uuid>& folderID) {
        if (const auto notes = weakNotes.lock()) {
            spawn(*executor, notes->move(note, folderID));
        }
    };
    inputs.lastDeleted = folders_->lastDeleted()
                             ? std::optional<Folder>(folders_->lastDeleted()->folder)
                             : std::nullopt;
    inputs.onUndoDelete = [weakFolders, executor] {
        if (const auto folders = weakFolders.lock()) {
            spawn(*executor, folders->undoDelete());
        }
    };
    // Only the record of the folder whose offer ended goes.
    inputs.onClearUndoDelete = [weakFolders](const Folder& folder) {
        const auto folders = weakFolders.lock();
        if (folders && folders->lastDeleted() && folders->lastDeleted()->folder.id == folder.id &&
            folders->lastDeletedKey()) {
            folders->clearLastDeleted(*folders->lastDeletedKey());
        }
    };
    picker_ = new FolderPicker(
        std::move(inputs), [sheet] { sheet->close(); }, *executor, sheet);
    picker_->setMinimumSize(380, 440);
    layout->addWidget(picker_);
    connect(sheet, &QObject::destroyed, this, [this] {
        picker_ = nullptr;
        movingItem_.reset();
    });
    pickerSheet_ = sheet;
    PlatformLook::applyToWidget(sheet, KitEnvironment::appearance(this));
    sheet->open();
}

void NotesListPane::closeFolderPicker() {
    if (pickerSheet_) {
        QDialog* sheet = pickerSheet_.data();
        pickerSheet_ = nullptr;
        picker_ = nullptr;
        movingItem_.reset();
        disconnect(sheet, &QObject::destroyed, this, nullptr);
        delete sheet;
    }
}

} // namespace orlune
