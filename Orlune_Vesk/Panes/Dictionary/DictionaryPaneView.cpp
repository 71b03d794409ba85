#include "Orlune_Vesk/Panes/Dictionary/DictionaryPaneView.hpp"

#include "OrluneFeatures/Library/DictionaryViewModel.hpp"
#include "OrluneUI/Kit/EmptyStateView.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "Orlune_Vesk/Panes/Common/ContentHeader.hpp"
#include "Orlune_Vesk/Panes/Common/NoMatchesRow.hpp"
#include "Orlune_Vesk/Panes/Dictionary/WordFormSheet.hpp"
#include "Orlune_Vesk/Panes/Dictionary/WordListModel.hpp"
#include "Orlune_Vesk/Panes/Dictionary/WordRowDelegate.hpp"
#include "Orlune_Vesk/Panes/Personalize/AudienceSearchBar.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneListView.hpp"
#include "Orlune_Vesk/Panes/Personalize/PanePieces.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneUndoOffer.hpp"

#include <QVBoxLayout>

namespace orlune {

using Property = DictionaryViewModel::Property;

namespace {

// The bar's 16 points below the search field grow by what the list gives up above its rows, so
// the field's shadow is not cut at the bar's edge.
constexpr int kShadowRoom = 24;

} // namespace

DictionaryPaneView::DictionaryPaneView(std::shared_ptr<DictionaryViewModel> model, QWidget* parent)
    : PaneCanvas(parent)
    , model_(std::move(model)) {
    setObjectName(QStringLiteral("dictionary.pane"));
    setAccessibleName(QStringLiteral("Dictionary"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    header_ = new ContentHeader(
        QStringLiteral("Dictionary"), QStringLiteral("Add word"), [this] { openAddSheet(); }, this);
    stack->addWidget(header_);

    empty_ = new EmptyStateView(
        "text.book.closed", QStringLiteral("No words yet"),
        QStringLiteral("Add names, jargon, or brand terms so they're never misheard."),
        std::nullopt, nullptr, this);
    empty_->setObjectName(QStringLiteral("dictionary.empty"));
    stack->addWidget(empty_);

    const std::weak_ptr<DictionaryViewModel> weak = model_;
    bar_ = new AudienceSearchBar(AudienceSearchBar::over(model_, QStringLiteral("Search words"),
                                                         QStringLiteral("dictionary.filter"),
                                                         QMargins(22, 0, 22, kShadowRoom)),
                                 this);
    stack->addWidget(bar_);

    noMatches_ = new NoMatchesRow(this);
    stack->addWidget(noMatches_);

    list_ = new PaneListView(this);
    list_->setObjectName(QStringLiteral("dictionary.words"));
    list_->setAccessibleName(QStringLiteral("Words"));
    list_->setAccessibleDescription(
        QStringLiteral("Return edits the word, Delete deletes it; the context menu offers both"));
    list_->setContentMargins(QMargins(0, 16 - (kShadowRoom - 16), 0, 16));
    rows_ = new WordListModel(list_);
    list_->setModel(rows_);
    auto* delegate = new WordRowDelegate(list_);
    list_->setItemDelegate(delegate);
    const auto edit = [this](const QModelIndex& index) {
        if (const auto w = rows_->word(index)) {
            openEditSheet(*w);
        }
    };
    const auto remove = [this](const QModelIndex& index) {
        if (const auto w = rows_->word(index)) {
            deleteWord(*w);
        }
    };
    list_->setActions({
        {QStringLiteral("Edit"), "pencil", {Qt::Key_Return, Qt::Key_Enter, Qt::Key_F2}, edit},
        {QStringLiteral("Delete word"), "trash", {Qt::Key_Delete, Qt::Key_Backspace}, remove},
    });
    connect(delegate, &WordRowDelegate::editClicked, this, edit);
    connect(delegate, &WordRowDelegate::deleteClicked, this, remove);
    stack->addWidget(list_, 1);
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
         {Property::words, Property::audience, Property::searchText, Property::lastDeleted}) {
        subscriptions_.push_back(model_->observe(p, [this] { refresh(); }));
    }
    refresh();
}

WordFormSheet* DictionaryPaneView::sheet() const {
    return static_cast<WordFormSheet*>(sheet_.data());
}

DictionaryPaneView::~DictionaryPaneView() {
    subscriptions_.clear();
}

void DictionaryPaneView::openAddSheet() {
    openSheet(std::nullopt);
}

void DictionaryPaneView::openEditSheet(const CustomWord& word) {
    openSheet(word);
}

void DictionaryPaneView::openSheet(std::optional<CustomWord> word) {
    if (sheet_) {
        return;
    }
    const std::weak_ptr<DictionaryViewModel> weak = model_;
    Executor* executor = &PanePieces::executor(this);
    WordFormSheet::Inputs inputs;
    inputs.title = word ? QStringLiteral("Edit word") : QStringLiteral("Add word");
    inputs.initial = word;
    const std::optional<Uuid> excluded = word ? std::optional(word->id) : std::nullopt;
    inputs.isDuplicateTerm = [weak, excluded](std::string_view term) {
        const auto m = weak.lock();
        return m && m->isDuplicateTerm(term, excluded);
    };
    inputs.onSave = [weak, executor, word](std::string term, std::optional<std::string> soundsLike,
                                           Scope scope) {
        const auto m = weak.lock();
        if (!m) {
            return;
        }
        if (word) {
            spawn(*executor, m->update(*word, std::move(term), std::move(soundsLike), scope));
        } else {
            spawn(*executor, m->add(std::move(term), std::move(soundsLike), scope));
        }
    };
    sheet_ = new WordFormSheet(std::move(inputs), this);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->open();
}

void DictionaryPaneView::deleteWord(const CustomWord& word) {
    spawn(PanePieces::executor(this), model_->delete_(word));
}

void DictionaryPaneView::refresh() {
    const bool empty = model_->words().empty();
    empty_->setVisible(empty);
    bar_->setVisible(!empty);
    bar_->refresh();
    std::optional<Uuid> current;
    if (const auto w = rows_->word(list_->currentIndex())) {
        current = w->id;
    }
    rows_->setWords(empty ? std::vector<CustomWord>{} : model_->visibleWords());
    if (current) {
        if (const QModelIndex again = rows_->indexOf(*current); again.isValid()) {
            list_->setCurrentIndex(again);
        }
    }
    const bool nothingVisible = rows_->rowCount() == 0;
    noMatches_->setVisible(!empty && nothingVisible);
    list_->setVisible(!empty && !nothingVisible);

    std::optional<PaneUndoOffer::Offer> offer;
    if (const auto& deleted = model_->lastDeleted(); deleted && model_->lastDeletedKey()) {
        offer = PaneUndoOffer::Offer{*model_->lastDeletedKey(),
                                     PanePieces::deletedMessage(deleted->term)};
    }
    offer_->follow(offer);
}

void DictionaryPaneView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

} // namespace orlune
