#include "Orlune_Vesk/Panes/Snippets/SnippetsListView.hpp"

#include "OrluneFeatures/Library/SnippetsViewModel.hpp"
#include "OrluneUI/Kit/EmptyStateView.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "Orlune_Vesk/Panes/Common/ContentHeader.hpp"
#include "Orlune_Vesk/Panes/Common/NoMatchesRow.hpp"
#include "Orlune_Vesk/Panes/Personalize/AudienceSearchBar.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneListView.hpp"
#include "Orlune_Vesk/Panes/Personalize/PanePieces.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneUndoOffer.hpp"
#include "Orlune_Vesk/Panes/Snippets/SnippetCardDelegate.hpp"
#include "Orlune_Vesk/Panes/Snippets/SnippetFormSheet.hpp"
#include "Orlune_Vesk/Panes/Snippets/SnippetListModel.hpp"

#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace orlune {
namespace {

using Property = SnippetsViewModel::Property;

// The grid's padding is 22 points: the viewport's margin and the cards' own half gap.
constexpr int kViewportMargin = 22 - static_cast<int>(SnippetCardDelegate::kCellMargin);
// The bar's 12 points below the search field grow by what the grid gives up above its cards,
// so the field's shadow is not cut at the bar's edge.
constexpr int kShadowRoom = 24;

} // namespace

SnippetsListView::SnippetsListView(std::shared_ptr<SnippetsViewModel> model, QWidget* parent)
    : PaneCanvas(parent)
    , model_(std::move(model)) {
    setObjectName(QStringLiteral("snippets.pane"));
    setAccessibleName(QStringLiteral("Snippets"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    header_ = new ContentHeader(
        QStringLiteral("Snippets"), QStringLiteral("Add snippet"), [this] { openAddSheet(); },
        this);
    stack->addWidget(header_);

    empty_ = new EmptyStateView(
        "text.badge.plus", QStringLiteral("No snippets yet"),
        QStringLiteral("Snippets expand a trigger like /email into longer text while you dictate."),
        std::nullopt, nullptr, this);
    empty_->setObjectName(QStringLiteral("snippets.empty"));
    stack->addWidget(empty_);

    const std::weak_ptr<SnippetsViewModel> weak = model_;
    bar_ = new AudienceSearchBar(AudienceSearchBar::over(model_, QStringLiteral("Search snippets"),
                                                         QStringLiteral("snippets.filter"),
                                                         QMargins(22, 8, 22, kShadowRoom)),
                                 this);
    stack->addWidget(bar_);

    noMatches_ = new NoMatchesRow(this);
    stack->addWidget(noMatches_);

    grid_ = new PaneListView(this);
    grid_->setObjectName(QStringLiteral("snippets.grid"));
    grid_->setAccessibleName(QStringLiteral("Snippets"));
    grid_->setAccessibleDescription(QStringLiteral(
        "Return edits the snippet, Delete deletes it; the context menu offers both"));
    grid_->setFlow(QListView::LeftToRight);
    grid_->setWrapping(true);
    grid_->setSpacing(0);
    grid_->setContentMargins(QMargins(kViewportMargin, kViewportMargin - (kShadowRoom - 12),
                                      kViewportMargin, kViewportMargin));
    cards_ = new SnippetListModel(grid_);
    grid_->setModel(cards_);
    delegate_ = new SnippetCardDelegate(grid_);
    grid_->setItemDelegate(delegate_);
    const auto edit = [this](const QModelIndex& index) {
        if (const auto s = cards_->snippet(index)) {
            openEditSheet(*s);
        }
    };
    const auto remove = [this](const QModelIndex& index) {
        if (const auto s = cards_->snippet(index)) {
            deleteSnippet(*s);
        }
    };
    grid_->setActions({
        {QStringLiteral("Edit"), "pencil", {Qt::Key_Return, Qt::Key_Enter, Qt::Key_F2}, edit},
        {QStringLiteral("Delete snippet"), "trash", {Qt::Key_Delete, Qt::Key_Backspace}, remove},
    });
    connect(delegate_, &SnippetCardDelegate::editClicked, this, edit);
    connect(delegate_, &SnippetCardDelegate::deleteClicked, this, remove);
    grid_->installEventFilter(this);
    stack->addWidget(grid_, 1);
    stack->addStretch(0);

    offer_ = new PaneUndoOffer(
        this,
        [weak, this] {
            if (auto m = weak.lock()) {
                spawn(PanePieces::executor(this), m->undoDelete());
            }
        },
        [weak](DeletionKey key) {
            if (auto m = weak.lock()) {
                m->clearLastDeleted(key);
            }
        });

    for (const Property p :
         {Property::snippets, Property::audience, Property::searchText, Property::lastDeleted}) {
        subscriptions_.push_back(model_->observe(p, [this] { refresh(); }));
    }
    refresh();
}

SnippetFormSheet* SnippetsListView::sheet() const {
    return static_cast<SnippetFormSheet*>(sheet_.data());
}

SnippetsListView::~SnippetsListView() {
    subscriptions_.clear();
}

int SnippetsListView::columns(int width) {
    return std::max(1, width / (kMinimumColumnWidth + kGap));
}

int SnippetsListView::cellWidth(int width) {
    // One point short of the whole, so the last column never wraps on rounding.
    return std::max(kMinimumColumnWidth + kGap, (width - 1) / columns(width));
}

void SnippetsListView::openAddSheet() {
    openSheet(std::nullopt);
}

void SnippetsListView::openEditSheet(const Snippet& snippet) {
    openSheet(snippet);
}

void SnippetsListView::openSheet(std::optional<Snippet> snippet) {
    if (sheet_) {
        return;
    }
    const std::weak_ptr<SnippetsViewModel> weak = model_;
    Executor* executor = &PanePieces::executor(this);
    SnippetFormSheet::Inputs inputs;
    inputs.title = snippet ? QStringLiteral("Edit snippet") : QStringLiteral("Add snippet");
    inputs.initial = snippet;
    const std::optional<Uuid> excluded = snippet ? std::optional(snippet->id()) : std::nullopt;
    inputs.isDuplicateShortcut = [weak, excluded](std::string_view shortcut) {
        const auto m = weak.lock();
        return m && m->isDuplicateShortcut(shortcut, excluded);
    };
    inputs.onSave = [weak, executor, snippet](std::string shortcut, std::string expansion,
                                              Scope scope) {
        const auto m = weak.lock();
        if (!m) {
            return;
        }
        if (snippet) {
            spawn(*executor, m->update(*snippet, std::move(shortcut), std::move(expansion), scope));
        } else {
            spawn(*executor, m->add(std::move(shortcut), std::move(expansion), scope));
        }
    };
    sheet_ = new SnippetFormSheet(std::move(inputs), this);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->open();
}

void SnippetsListView::deleteSnippet(const Snippet& snippet) {
    spawn(PanePieces::executor(this), model_->delete_(snippet));
}

void SnippetsListView::refresh() {
    const bool empty = model_->snippets().empty();
    empty_->setVisible(empty);
    bar_->setVisible(!empty);
    bar_->refresh();
    std::optional<Uuid> current;
    if (const auto s = cards_->snippet(grid_->currentIndex())) {
        current = s->id();
    }
    cards_->setSnippets(empty ? std::vector<Snippet>{} : model_->visibleSnippets());
    if (current) {
        if (const QModelIndex again = cards_->indexOf(*current); again.isValid()) {
            grid_->setCurrentIndex(again);
        }
    }
    const bool nothingVisible = cards_->rowCount() == 0;
    noMatches_->setVisible(!empty && nothingVisible);
    grid_->setVisible(!empty && !nothingVisible);

    std::optional<PaneUndoOffer::Offer> offer;
    if (const auto& deleted = model_->lastDeleted(); deleted && model_->lastDeletedKey()) {
        offer = PaneUndoOffer::Offer{*model_->lastDeletedKey(),
                                     PanePieces::deletedMessage(deleted->shortcut())};
    }
    offer_->follow(offer);
}

void SnippetsListView::layOutGrid() {
    // Room for the scroll bar is kept whether it shows or not, so that its coming (more rows)
    // never takes a column away and brings it back.
    const int room =
        grid_->width() - 2 * kViewportMargin - grid_->verticalScrollBar()->sizeHint().width();
    const int cell = cellWidth(room);
    if (cell == delegate_->cellWidth()) {
        return;
    }
    delegate_->setCellWidth(cell);
    grid_->doItemsLayout();
}

bool SnippetsListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::Resize) {
        layOutGrid();
    }
    return QWidget::eventFilter(watched, event);
}

void SnippetsListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

} // namespace orlune
