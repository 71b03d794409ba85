#include "Orlune_Vesk/Panes/History/HistoryListView.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Time/CalendarDay.hpp"
#include "OrluneFeatures/Library/FoldersViewModel.hpp"
#include "OrluneFeatures/Library/HistoryViewModel.hpp"
#include "OrluneUI/Content/Library/DailyStatsSummary.hpp"
#include "OrluneUI/Content/Library/LibraryCardDelegate.hpp"
#include "OrluneUI/Kit/EmptyStateView.hpp"
#include "OrluneUI/Kit/FolderFilterBar.hpp"
#include "OrluneUI/Kit/FolderPicker.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitShortcuts.hpp"
#include "OrluneUI/Kit/LayoutSwitcher.hpp"
#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/PersistenceDegradedBanner.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"
#include "OrluneUI/Kit/SearchField.hpp"
#include "OrluneUI/Kit/SegmentedTrack.hpp"
#include "OrluneUI/Kit/ShareMenu.hpp"
#include "OrluneUI/Kit/UndoBanner.hpp"
#include "Orlune_Vesk/Panes/Common/ContentHeader.hpp"
#include "Orlune_Vesk/Panes/Common/NoMatchesRow.hpp"
#include "Orlune_Vesk/Panes/History/HistoryListModel.hpp"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <unordered_set>

namespace orlune {
namespace {

// The card list; its viewport margins make the room around the cards.
class CardListView final : public QListView {
public:
    using QListView::QListView;
    using QListView::setViewportMargins;

protected:
    // QListView lays every row out again when any row changes; a card changed in place that
    // keeps its height (a title, a pin's mark, a folder) only needs its row painted.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override {
        if (topLeft.isValid() && topLeft == bottomRight && !isWrapping() &&
            topLeft.row() + 1 < model()->rowCount()) {
            const QModelIndex next = model()->index(topLeft.row() + 1, 0);
            const int laidOut = visualRect(next).top() - visualRect(topLeft).top() - spacing();
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            const int measured = itemDelegateForIndex(topLeft)->sizeHint(option, topLeft).height();
            if (laidOut > 0 && laidOut == measured) {
                QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
                return;
            }
        }
        QListView::dataChanged(topLeft, bottomRight, roles);
    }
};

// Waits out the undo offer of deletion `key`, then drops that record; a cancelled wait (the
// banner went, the pane closed) drops it too. A newer deletion's record is never touched.
Task<void> endUndoOffer(std::shared_ptr<HistoryViewModel> history, DeletionKey key) {
    try {
        co_await sleepFor(std::chrono::seconds(HistoryListView::kUndoSeconds));
    } catch (const Cancelled&) {
        // Ended early: the record goes all the same.
    }
    history->clearLastDeleted(key);
}

// A sheet holding the folder picker; Escape and "Done" close it through the picker.
class PickerSheet final : public QDialog {
public:
    explicit PickerSheet(QWidget* parent)
        : QDialog(parent) {
        setWindowTitle(QStringLiteral("Move to"));
        setObjectName(QStringLiteral("history.folderSheet"));
        setAccessibleName(QStringLiteral("Move to folder"));
        setWindowModality(Qt::WindowModal);
        setMinimumSize(380, 440);
    }
};

} // namespace

HistoryListView::HistoryListView(Inputs inputs, QWidget* parent)
    : PaneCanvas(parent)
    , inputs_(std::move(inputs))
    , folderFilter_(LibraryFolderFilter::all()) {
    if (!inputs_.history || !inputs_.folders || !inputs_.cardData) {
        throw std::invalid_argument("The History pane needs its models and card data");
    }
    KitAccessibility::setIdentifier(this, QStringLiteral("history.pane"));
    // The switcher's choice is stored by the owner, then shown here.
    inputs_.layout.set = [set = inputs_.layout.set, this](const LibraryLayout& layout) {
        if (set) {
            set(layout);
        }
        refreshLayout();
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ =
        new ContentHeader(QStringLiteral("History"), QStringLiteral("New"), inputs_.onNew, this);
    column->addWidget(header_);
    if (inputs_.persistenceDegraded) {
        auto* box = new QWidget(this);
        auto* pad = new QVBoxLayout(box);
        pad->setContentsMargins(22, 12, 22, 0);
        degraded_ = new PersistenceDegradedBanner(box);
        pad->addWidget(degraded_);
        column->addWidget(box);
    }
    if (inputs_.makeKeptUploads) {
        if (QWidget* kept = inputs_.makeKeptUploads(this)) {
            column->addWidget(kept);
        }
    }

    pages_ = new QStackedWidget(this);
    column->addWidget(pages_, 1);

    // The empty history.
    empty_ = new QWidget(pages_);
    {
        auto* pad = new QVBoxLayout(empty_);
        pad->setContentsMargins(22, 22, 22, 22);
        auto* state = new EmptyStateView(
            "waveform", QStringLiteral("No dictations yet"),
            inputs_.shortcut
                ? QStringLiteral("Click New, or press %1 in any app, to dictate into it.")
                      .arg(QString::fromStdString(*inputs_.shortcut))
                : QStringLiteral("Click New, or start a dictation from the tray icon."),
            std::nullopt, {}, empty_);
        KitAccessibility::setIdentifier(state, QStringLiteral("history.empty"));
        pad->addWidget(state);
        pad->addStretch(1);
    }
    pages_->addWidget(empty_);

    // The library.
    library_ = new QWidget(pages_);
    auto* lib = new QVBoxLayout(library_);
    lib->setContentsMargins(0, 0, 0, 0);
    lib->setSpacing(0);
    {
        auto* pad = new QVBoxLayout;
        pad->setContentsMargins(22, 12, 22, 0);
        stats_ = new DailyStatsSummary({{}, Date::now()}, library_);
        pad->addWidget(stats_);
        lib->addLayout(pad);
    }
    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(0, 8, 0, 12);
    controls->setSpacing(12);
    folderBar_ = new FolderFilterBar(
        inputs_.folders->folders(),
        Binding<LibraryFolderFilter>{[this] { return folderFilter_; },
                                     [this](const LibraryFolderFilter& f) { setFolderFilter(f); }},
        [](const LibraryFolderFilter&) {}, library_);
    KitAccessibility::setIdentifier(folderBar_, QStringLiteral("history.folders"));
    controls->addWidget(folderBar_);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(22, 0, 22, 0);
    searchRow->setSpacing(12);
    search_ = new SearchField(
        Binding<std::string>{[this] { return searchText_; },
                             [this](const std::string& text) { setSearchText(text); }},
        QStringLiteral("Search history"),
        Binding<bool>{[this] { return searchFocused_; },
                      [this](const bool& focused) { searchFocused_ = focused; }},
        library_);
    KitAccessibility::setIdentifier(search_, QStringLiteral("history.search"));
    search_->field()->setObjectName(QStringLiteral("history.searchField"));
    search_->field()->setAccessibleName(QStringLiteral("Search history"));
    searchRow->addWidget(search_, 1);
    layoutSwitcher_ = new LayoutSwitcher(inputs_.layout, library_);
    layoutSwitcher_->widget()->setFixedWidth(150);
    searchRow->addWidget(layoutSwitcher_->widget());
    controls->addLayout(searchRow);
    lib->addLayout(controls);

    results_ = new QStackedWidget(library_);
    listModel_ = new HistoryListModel(inputs_.cardData, this);
    list_ = new CardListView(results_);
    list_->setObjectName(QStringLiteral("history.list"));
    list_->setAccessibleName(QStringLiteral("Dictations"));
    delegate_ = new LibraryCardDelegate(list_);
    delegate_->setLayout(inputs_.layout.get());
    delegate_->install(list_);
    list_->setModel(listModel_);
    refreshLayout();
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The row's menu from the keyboard: the Menu key, or Shift+F10 where there is none.
    KitShortcuts::installMenuKey(list_);
    // Lay out a long list a batch at a time: the first screenful shows at once.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(64);
    list_->setSpacing(0);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list_->installEventFilter(this);
    results_->addWidget(list_);
    noMatches_ = new NoMatchesRow(results_);
    auto* noMatchesPage = new QWidget(results_);
    {
        auto* pad = new QVBoxLayout(noMatchesPage);
        pad->setContentsMargins(0, 0, 0, 0);
        noMatches_->setParent(noMatchesPage);
        pad->addWidget(noMatches_);
        pad->addStretch(1);
    }
    results_->addWidget(noMatchesPage);
    lib->addWidget(results_, 1);
    pages_->addWidget(library_);

    connect(delegate_, &LibraryCardDelegate::tapped, this, [this](const QModelIndex& index) {
        if (const std::optional<Dictation> d = listModel_->dictationAt(index)) {
            openDetail(*d);
        }
    });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QModelIndex index = list_->indexAt(at);
        if (!index.isValid()) {
            index = list_->currentIndex();
        }
        const std::optional<Dictation> d = listModel_->dictationAt(index);
        if (!d) {
            return;
        }
        QMenu* menu = makeContextMenu(*d, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list_->viewport()->mapToGlobal(at));
    });

    // Ctrl+F, only while the library shows (an empty history has no search field).
    find_ = KitShortcuts::installFind(this, [this] {
        if (showsLibrary()) {
            search_->field()->setFocus(Qt::ShortcutFocusReason);
        }
    });

    const auto later = [this] { refresh(); };
    observations_.push_back(
        inputs_.history->observe(HistoryViewModel::Property::dictations, later));
    observations_.push_back(inputs_.history->observe(HistoryViewModel::Property::lastDeleted,
                                                     [this] { refreshUndo(); }));
    observations_.push_back(inputs_.folders->observe(FoldersViewModel::Property::folders,
                                                     [this] { refreshFolders(); }));
    observations_.push_back(inputs_.folders->observe(FoldersViewModel::Property::lastDeleted,
                                                     [this] { refreshFolders(); }));
    if (inputs_.observeLayout) {
        observations_.push_back(inputs_.observeLayout([this] { refreshLayout(); }));
    }
    refresh();
    refreshUndo();
    applyLook();
}

void HistoryListView::applyLook() {
    const Appearance appearance = KitEnvironment::appearance(this);
    PlatformLook::applyToWidget(list_->verticalScrollBar(), appearance);
    if (pickerSheet_) {
        PlatformLook::applyToWidget(pickerSheet_, appearance);
    }
}

bool HistoryListView::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        applyLook();
    }
    return PaneCanvas::event(event);
}

HistoryListView::~HistoryListView() {
    observations_.clear();
    // Leaving the pane ends the undo offer (the wait drops its record once it resumes).
    if (undoWait_) {
        undoWait_->cancel();
    }
    delete pickerSheet_.data();
}

Executor& HistoryListView::executor() const {
    return inputs_.executor != nullptr ? *inputs_.executor : Executor::main();
}

std::vector<HistoryListView::MenuEntry> HistoryListView::menuEntries(const Dictation& dictation) {
    return {
        {QStringLiteral("Copy"), "doc.on.doc", QStringLiteral("history.copy")},
        dictation.pinned
            ? MenuEntry{QStringLiteral("Unpin"), "pin.slash", QStringLiteral("history.pin")}
            : MenuEntry{QStringLiteral("Pin"), "pin", QStringLiteral("history.pin")},
        {QStringLiteral("Move to folder\u2026"), "folder", QStringLiteral("history.move")},
        {QStringLiteral("Re-transcribe\u2026"), "arrow.triangle.2.circlepath",
         QStringLiteral("history.reTranscribe")},
        {QStringLiteral("Delete"), "trash", QStringLiteral("history.delete")},
    };
}

QMenu* HistoryListView::makeContextMenu(const Dictation& dictation, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("history.cardMenu"));
    menu->setAccessibleName(QStringLiteral("Dictation actions"));
    const std::vector<MenuEntry> entries = menuEntries(dictation);
    const std::function<void(const Dictation&)> actions[] = {
        [this](const Dictation& d) { copy(d); },
        [this](const Dictation& d) { togglePin(d); },
        [this](const Dictation& d) { moveToFolder(d); },
        [this](const Dictation& d) { reTranscribe(d); },
        [this](const Dictation& d) { remove(d); },
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QAction* action = menu->addAction(entries[i].title);
        action->setObjectName(entries[i].identifier);
        PlatformLook::setSymbol(action, entries[i].symbol);
        if (i + 1 == entries.size()) {
            // Destructive: set apart at the end.
            menu->insertSeparator(action);
        }
        connect(action, &QAction::triggered, this,
                [run = actions[i], dictation] { run(dictation); });
    }
    PlatformLook::applyToMenu(menu, KitEnvironment::appearance(this));
    return menu;
}

void HistoryListView::run(std::function<Task<void>()> operation) {
    // Started and not awaited: the models keep their writes in order and publish the result.
    spawn(executor(), operation());
}

void HistoryListView::copy(const Dictation& dictation) {
    if (const std::shared_ptr<ClipboardWriting> clipboard = ShareServices::of(this).clipboard) {
        clipboard->writeText(dictation.text());
    }
}

void HistoryListView::togglePin(const Dictation& dictation) {
    run([history = inputs_.history, dictation] { return history->togglePin(dictation); });
}

void HistoryListView::remove(const Dictation& dictation) {
    run([history = inputs_.history, dictation] { return history->delete_(dictation); });
}

void HistoryListView::reTranscribe(const Dictation& dictation) {
    if (inputs_.onReTranscribe) {
        inputs_.onReTranscribe(dictation, this);
    }
}

void HistoryListView::openDetail(const Dictation& dictation) {
    if (inputs_.onOpenDetail) {
        inputs_.onOpenDetail(dictation, this);
    }
}

void HistoryListView::moveToFolder(const Dictation& dictation) {
    closePicker();
    movingID_ = dictation.id;
    const std::shared_ptr<HistoryViewModel> history = inputs_.history;
    const std::shared_ptr<FoldersViewModel> folders = inputs_.folders;
    Executor* exec = &executor();
    FolderPickerInputs picker{
        .folders = folders->folders(),
        .selectedFolderID = dictation.folderID,
        .onCreate =
            [folders, exec](const std::string& name) {
                spawn(*exec, [](std::shared_ptr<FoldersViewModel> f, std::string n) -> Task<void> {
                    Task<std::optional<Folder>> creating = f->create(std::move(n));
                    co_await std::move(creating);
                }(folders, name));
            },
        .onRename =
            [folders, exec](const Folder& folder, const std::string& name) {
                spawn(*exec, folders->rename(folder, name));
            },
        .onDelete = [folders,
                     exec](const Folder& folder) { spawn(*exec, folders->delete_(folder)); },
        .onAssign =
            [history, exec, dictation](const std::optional<Uuid>& folderID) {
                spawn(*exec, history->move(dictation, folderID));
            },
        .lastDeleted =
            folders->lastDeleted() ? std::optional(folders->lastDeleted()->folder) : std::nullopt,
        .onUndoDelete = [folders, exec] { spawn(*exec, folders->undoDelete()); },
        .onClearUndoDelete =
            [folders](const Folder& folder) {
                // Only the record of that folder: a newer deletion keeps its own offer.
                if (folders->lastDeleted() && folders->lastDeleted()->folder.id == folder.id) {
                    if (const std::optional<DeletionKey> key = folders->lastDeletedKey()) {
                        folders->clearLastDeleted(*key);
                    }
                }
            },
    };
    auto* sheet = new PickerSheet(window());
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    picker_ = new FolderPicker(
        std::move(picker), [this] { closePicker(); }, *exec, sheet);
    layout->addWidget(picker_);
    pickerSheet_ = sheet;
    PlatformLook::applyToWidget(sheet, KitEnvironment::appearance(this));
    connect(sheet, &QDialog::rejected, this, [this] { closePicker(); });
    sheet->open();
}

void HistoryListView::closePicker() {
    movingID_.reset();
    picker_ = nullptr;
    if (pickerSheet_) {
        QDialog* sheet = pickerSheet_;
        pickerSheet_ = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
}

void HistoryListView::setFolderFilter(LibraryFolderFilter filter) {
    if (filter == folderFilter_) {
        return;
    }
    folderFilter_ = std::move(filter);
    folderBar_->refresh();
    refreshVisible(false);
}

void HistoryListView::setSearchText(std::string text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = std::move(text);
    if (search_->field()->text().toStdString() != searchText_) {
        search_->refresh();
    }
    refreshVisible(false);
}

bool HistoryListView::showsLibrary() const {
    return pages_->currentWidget() == library_;
}

bool HistoryListView::showsNoMatches() const {
    return showsLibrary() && results_->currentIndex() == 1;
}

void HistoryListView::refresh() {
    const std::vector<Dictation>& all = inputs_.history->dictations();
    // A new take, an edit or a deletion changes one row: the rest of the list is neither
    // sorted nor laid out again.
    const ListChange change = inputs_.history->lastChange();
    const bool one = ordered_ && change.kind != ListChange::Kind::reset;
    const auto position = static_cast<std::uint32_t>(change.index);
    if (!one) {
        order_.setSource(&all);
    } else if (change.kind == ListChange::Kind::inserted) {
        order_.inserted(position);
    } else if (change.kind == ListChange::Kind::replaced) {
        order_.replaced(position);
    } else {
        order_.removed(position);
    }
    ordered_ = true;
    if (all.empty()) {
        pages_->setCurrentWidget(empty_);
        listModel_->setRows(&all, {}, true);
        return;
    }
    pages_->setCurrentWidget(library_);
    refreshStats(one ? std::optional(change) : std::nullopt);
    if (one) {
        refreshVisible(change);
    } else {
        refreshVisible(true);
    }
    // A moving dictation follows the store (its folder is shown as selected).
    if (picker_ && movingID_) {
        refreshFolders();
    }
}

void HistoryListView::refreshStats(const std::optional<ListChange>& change) {
    // The figures need today's dictations and one of every other day (for the streak): that
    // much is handed on, not a copy of the whole history.
    const std::vector<Dictation>& all = inputs_.history->dictations();
    const Date now = Date::now();
    const CalendarDay calendar = CalendarDay::systemZone();
    const std::int64_t today = calendar.dayNumber(now);
    const auto stub = [](const Dictation& d) {
        Dictation counted;
        counted.id = d.id;
        counted.createdAt = d.createdAt;
        return counted;
    };
    const auto count = [&](const Dictation& d) {
        const std::int64_t day = calendar.dayNumber(d.createdAt);
        if (day == today) {
            counted_.push_back(d);
        } else if (countedDays_.insert(day).second) {
            counted_.push_back(stub(d));
        }
    };
    const bool follows = change && today == statsDay_ &&
                         change->kind != ListChange::Kind::removed && change->index < all.size();
    if (follows) {
        const Dictation& changed = all[change->index];
        const auto listed =
            std::find_if(counted_.begin(), counted_.end(),
                         [&changed](const Dictation& d) { return d.id == changed.id; });
        if (listed != counted_.end() && calendar.dayNumber(listed->createdAt) == today) {
            *listed = changed;
        } else if (listed == counted_.end()) {
            count(changed);
        }
    } else {
        counted_.clear();
        countedDays_.clear();
        statsDay_ = today;
        for (const Dictation& d : all) {
            count(d);
        }
    }
    stats_->setInputs({counted_, now});
}

void HistoryListView::refreshVisible(const ListChange& change) {
    listModel_->apply(
        change,
        [this](std::uint32_t position) {
            return order_.shows(position, folderFilter_, searchText_);
        },
        [this](std::uint32_t a, std::uint32_t b) { return order_.before(a, b); });
    results_->setCurrentIndex(listModel_->rowCount() == 0 ? 1 : 0);
}

void HistoryListView::refreshVisible(bool sourceChanged) {
    const std::vector<Dictation>& all = inputs_.history->dictations();
    if (all.empty()) {
        return;
    }
    std::vector<std::uint32_t> rows = order_.visible(folderFilter_, searchText_);
    results_->setCurrentIndex(rows.empty() ? 1 : 0);
    listModel_->setRows(&all, std::move(rows), sourceChanged);
}

void HistoryListView::refreshFolders() {
    folderBar_->setFolders(inputs_.folders->folders());
    if (picker_ && movingID_) {
        std::optional<Uuid> selected;
        for (const Dictation& d : inputs_.history->dictations()) {
            if (d.id == *movingID_) {
                selected = d.folderID;
            }
        }
        FolderPickerInputs updated = picker_->model().inputs();
        updated.folders = inputs_.folders->folders();
        updated.selectedFolderID = selected;
        updated.lastDeleted = inputs_.folders->lastDeleted()
                                  ? std::optional(inputs_.folders->lastDeleted()->folder)
                                  : std::nullopt;
        picker_->update(std::move(updated));
    }
}

void HistoryListView::refreshLayout() {
    const LibraryLayout layout = inputs_.layout.get();
    if (layout != delegate_->layout()) {
        delegate_->setLayout(layout);
        delegate_->install(list_);
        list_->setModel(listModel_);
    }
    layoutSwitcher_->refresh();
    // 22 around the results and 16 between cards: the cards' own margins make the gaps.
    if (layout == LibraryLayout::grid) {
        delegate_->setCardMargins(QMarginsF(8, 8, 8, 8));
        static_cast<CardListView*>(list_)->setViewportMargins(14, 14, 14, 14);
        delegate_->setGridCellWidth(gridCellWidth());
    } else {
        delegate_->setCardMargins(QMarginsF(22, 8, 22, 8));
        static_cast<CardListView*>(list_)->setViewportMargins(0, 14, 0, 14);
    }
}

double HistoryListView::gridCellWidth() const {
    // Half the list's width inside its margins, the scroll bar's room always kept: two tiles
    // fit whether the bar shows or not, so its coming and going never folds them into one.
    const int bar = list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_);
    const double width = list_->width() - 28 - list_->frameWidth() * 2 - bar - 2;
    return std::max(10.0, std::floor(width / 2.0));
}

void HistoryListView::refreshUndo() {
    const std::optional<DeletionKey> key = inputs_.history->lastDeletedKey();
    if (key == undoKey_) {
        return;
    }
    // The offer of an earlier deletion ends; its wait drops only its own record.
    if (undoWait_) {
        undoWait_->cancel();
        undoWait_.reset();
    }
    delete undo_;
    undo_ = nullptr;
    undoKey_ = key;
    if (!key) {
        return;
    }
    undo_ = new UndoBanner(
        QStringLiteral("Deleted dictation"),
        [this] { run([history = inputs_.history] { return history->undoDelete(); }); }, this);
    KitAccessibility::setIdentifier(undo_, QStringLiteral("history.undo"));
    undo_->show();
    placeUndo();
    undoWait_ = spawn(executor(), endUndoOffer(inputs_.history, *key));
}

void HistoryListView::placeUndo() {
    if (undo_ == nullptr) {
        return;
    }
    const int width = std::max(0, this->width() - 44);
    const int height = undo_->heightForWidth(width) > 0 ? undo_->heightForWidth(width)
                                                        : undo_->sizeHint().height();
    undo_->setGeometry(22, this->height() - 22 - height, width, height);
    undo_->raise();
}

void HistoryListView::resizeEvent(QResizeEvent* event) {
    PaneCanvas::resizeEvent(event);
    placeUndo();
    refreshLayout();
}

bool HistoryListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::Resize &&
        delegate_->layout() == LibraryLayout::grid) {
        delegate_->setGridCellWidth(gridCellWidth());
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (const std::optional<Dictation> d = listModel_->dictationAt(list_->currentIndex())) {
                openDetail(*d);
                return true;
            }
        }
    }
    return PaneCanvas::eventFilter(watched, event);
}

} // namespace orlune
