/*
 * Builds the style pane and keeps it in step with the style model. Card clicks reported by the
 * delegate and the list's actions end in the same two lambdas, which choose a style or open its
 * edit sheet, and the sheets and the undo offer write back to the model. Observed model changes
 * then run refresh(), which reads the presets again and updates cards and offer, so no handler
 * touches the cards itself. The pane shares ownership of the model, while the sheet and undo
 * callbacks that use it hold it weakly and do nothing once it is gone.
 */
#include "Orlune_Vesk/Panes/Styles/StylePaneView.hpp"

#include "OrluneFeatures/Library/StyleViewModel.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "Orlune_Vesk/Panes/Common/ContentHeader.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneListView.hpp"
#include "Orlune_Vesk/Panes/Personalize/PanePieces.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneUndoOffer.hpp"
#include "Orlune_Vesk/Panes/Styles/StyleFormSheet.hpp"
#include "Orlune_Vesk/Panes/Styles/StylePresetCardDelegate.hpp"
#include "Orlune_Vesk/Panes/Styles/StylePresetListModel.hpp"

#include <QVBoxLayout>

namespace orlune {

using Property = StyleViewModel::Property;

StylePaneView::StylePaneView(std::shared_ptr<StyleViewModel> model, QWidget* parent)
    : PaneCanvas(parent)
    , model_(std::move(model)) {
    setObjectName(QStringLiteral("style.pane"));
    setAccessibleName(QStringLiteral("Style"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    header_ = new ContentHeader(
        QStringLiteral("Style"), QStringLiteral("Add style"), [this] { openAddSheet(); }, this);
    stack->addWidget(header_);

    list_ = new PaneListView(this);
    list_->setObjectName(QStringLiteral("style.presets"));
    list_->setAccessibleName(QStringLiteral("Styles"));
    list_->setAccessibleDescription(
        QStringLiteral("Return chooses the style, F2 edits its prompt; the context menu offers "
                       "both"));
    list_->setContentMargins(QMargins(0, 14, 0, 14));
    cards_ = new StylePresetListModel(list_);
    list_->setModel(cards_);
    auto* delegate = new StylePresetCardDelegate(list_);
    list_->setItemDelegate(delegate);
    // card() returns a copy, so the preset passed on stays valid even if choosing it leads to
    // refresh() and the stored cards are overwritten. An index without a card is ignored.
    const auto select = [this](const QModelIndex& index) {
        if (const auto c = cards_->card(index)) {
            choose(c->preset);
        }
    };
    const auto edit = [this](const QModelIndex& index) {
        if (const auto c = cards_->card(index)) {
            openEditSheet(c->preset);
        }
    };
    list_->setActions({
        {QStringLiteral("Choose"),
         "checkmark",
         {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space},
         select},
        {QStringLiteral("Edit prompt"), "slider.horizontal.3", {Qt::Key_F2}, edit},
    });
    connect(delegate, &StylePresetCardDelegate::selectClicked, this, select);
    connect(delegate, &StylePresetCardDelegate::editClicked, this, edit);
    stack->addWidget(list_, 1);

    const std::weak_ptr<StyleViewModel> weak = model_;
    offer_ = new PaneUndoOffer(
        this,
        [weak] {
            if (auto m = weak.lock()) {
                m->undoDelete();
            }
        },
        [weak](DeletionKey key) {
            if (auto m = weak.lock()) {
                m->clearLastDeleted(key);
            }
        });

    // Observing and the first refresh() come last because refresh() uses the list, the cards and
    // the offer, whose pointers are unset until they are created above.
    for (const Property p : {Property::customization, Property::active, Property::lastDeleted}) {
        subscriptions_.push_back(model_->observe(p, [this] { refresh(); }));
    }
    refresh();
}

// The cast holds because both openers store a StyleFormSheet in sheet_. Null while no sheet is
// open.
StyleFormSheet* StylePaneView::sheet() const {
    return static_cast<StyleFormSheet*>(sheet_.data());
}

// The observers capture this and run refresh(), so their subscriptions are dropped before the
// members and child widgets are destroyed.
StylePaneView::~StylePaneView() {
    subscriptions_.clear();
}

// The delegate already filters clicks on the active card, but the Choose action does not, so this
// check also covers the keyboard.
void StylePaneView::choose(const StylePreset& preset) {
    if (!model_->isActive(preset)) {
        model_->select(preset);
    }
}

void StylePaneView::openAddSheet() {
    if (sheet_) {
        return;
    }
    const std::weak_ptr<StyleViewModel> weak = model_;
    StyleFormSheet::Inputs inputs;
    inputs.title = QStringLiteral("Add style");
    inputs.isDuplicateStyleName = [weak](std::string_view name) {
        const auto m = weak.lock();
        return m && m->isDuplicateName(name);
    };
    inputs.onSave = [weak](std::string name, std::optional<std::string> instruction) {
        if (const auto m = weak.lock()) {
            m->addCustom(std::move(name), std::move(instruction));
        }
    };
    sheet_ = new StyleFormSheet(std::move(inputs), this);
    // Closing deletes the sheet, which clears the QPointer; that is how the check at the top lets
    // the next sheet open.
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->open();
}

void StylePaneView::openEditSheet(const StylePreset& preset) {
    if (sheet_) {
        return;
    }
    const std::weak_ptr<StyleViewModel> weak = model_;
    StyleFormSheet::Inputs inputs;
    inputs.title = QStringLiteral("Edit style");
    inputs.initialName = QString::fromStdString(preset.name());
    inputs.initialInstruction = QString::fromStdString(preset.instruction().value_or(""));
    // The style model cannot rename a style, so no style's name is editable here: a field
    // whose edits Save would drop is worse than none.
    inputs.nameLocked = true;
    // Both flags are read once, as the sheet opens, unlike the callbacks below, which reach the
    // model when they run.
    inputs.canReset = model_->isEdited(preset);
    inputs.canDelete = model_->isCustom(preset);
    // The callbacks keep their own copy of the preset, since they run after this method has
    // returned and the caller's reference may be gone.
    inputs.onSave = [weak, preset](std::string, std::optional<std::string> instruction) {
        if (const auto m = weak.lock()) {
            m->setInstruction(preset, std::move(instruction));
        }
    };
    inputs.onReset = [weak, preset] {
        if (const auto m = weak.lock()) {
            m->resetInstruction(preset);
        }
    };
    inputs.onDelete = [weak, preset] {
        if (const auto m = weak.lock()) {
            m->delete_(preset);
        }
    };
    inputs.isDuplicateStyleName = [](std::string_view) { return false; };
    sheet_ = new StyleFormSheet(std::move(inputs), this);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->open();
}

void StylePaneView::refresh() {
    std::vector<StylePresetListModel::Card> cards;
    for (const StylePreset& preset : model_->presets()) {
        // The values fill Card by position: preset, isSelected, isCustom, isEdited. Swapping two
        // of the flags would still compile.
        cards.push_back(
            {preset, model_->isActive(preset), model_->isCustom(preset), model_->isEdited(preset)});
    }
    // The current card is remembered by id, not by row: setCards() may reset the model, which
    // clears the view's current index, and a style can move to another row when one before it is
    // added or deleted.
    std::optional<std::string> current;
    if (const auto c = cards_->card(list_->currentIndex())) {
        current = c->preset.id();
    }
    cards_->setCards(std::move(cards));
    if (current) {
        // If the remembered style itself was deleted, indexOf() gives an invalid index and nothing
        // is restored.
        if (const QModelIndex again = cards_->indexOf(*current); again.isValid()) {
            list_->setCurrentIndex(again);
        }
    }
    // A card's height follows whether it is selected (the check mark takes room).
    list_->doItemsLayout();

    std::optional<PaneUndoOffer::Offer> offer;
    // An offer needs both the deleted style, for its message, and the key, which names the
    // deletion to clear later. Without either one, an empty offer is passed on.
    if (const auto& deleted = model_->lastDeleted(); deleted && model_->lastDeletedKey()) {
        offer = PaneUndoOffer::Offer{*model_->lastDeletedKey(),
                                     PanePieces::deletedMessage(deleted->preset.name())};
    }
    offer_->follow(offer);
}

// Reads the model again on each show, in addition to the refreshes caused by the observed
// properties.
void StylePaneView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

} // namespace orlune
