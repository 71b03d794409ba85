/*
 * Holds the pane's cards as a flat list and turns them into the text and flags the delegate and
 * screen readers ask for. Cards arrive as whole lists through setCards(), which tells the views as
 * little as the difference allows. Reads go through card(), which checks the index and hands out a
 * copy.
 */
#include "Orlune_Vesk/Panes/Styles/StylePresetListModel.hpp"

#include <algorithm>

namespace orlune {
namespace {

// Compares position by position and also fails on different lengths, so a reordered, added or
// removed style counts as a difference.
bool sameIds(const std::vector<StylePresetListModel::Card>& a,
             const std::vector<StylePresetListModel::Card>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.preset.id() == y.preset.id(); });
}

} // namespace

StylePresetListModel::StylePresetListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void StylePresetListModel::setCards(std::vector<Card> cards) {
    if (cards == cards_) {
        return;
    }
    // A reset makes views drop their current index and persistent indexes, so it is kept for lists
    // whose ids or order changed.
    if (!sameIds(cards, cards_)) {
        beginResetModel();
        cards_ = std::move(cards);
        endResetModel();
        return;
    }
    // Moving the active style from one card to another changes two rows and emits two signals; the
    // view's current index survives.
    for (std::size_t row = 0; row < cards.size(); ++row) {
        if (!(cards[row] == cards_[row])) {
            cards_[row] = std::move(cards[row]);
            const QModelIndex changed = index(static_cast<int>(row));
            Q_EMIT dataChanged(changed, changed);
        }
    }
}

std::optional<StylePresetListModel::Card>
StylePresetListModel::card(const QModelIndex& index) const {
    // An index of another model or beyond the last row, such as one kept from before the list
    // shrank, yields no card.
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= rowCount()) {
        return std::nullopt;
    }
    return cards_[static_cast<std::size_t>(index.row())];
}

QModelIndex StylePresetListModel::indexOf(const std::string& id) const {
    const auto found = std::find_if(cards_.begin(), cards_.end(),
                                    [&](const Card& c) { return c.preset.id() == id; });
    if (found == cards_.end()) {
        return {};
    }
    return index(static_cast<int>(found - cards_.begin()));
}

// A valid parent has no rows, as a flat list's items have no children.
int StylePresetListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(cards_.size());
}

QVariant StylePresetListModel::data(const QModelIndex& index, int role) const {
    const std::optional<Card> c = card(index);
    if (!c) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(c->preset.name());
    case Role::description:
        return descriptionText(c->preset);
    case Role::badge:
        return badgeText(*c);
    case Role::selected:
        return c->isSelected;
    // An active custom style "Brief" with the prompt "Keep it short." is spoken as "Brief, Custom,
    // selected. Keep it short."
    case Qt::AccessibleTextRole: {
        QString spoken = QString::fromStdString(c->preset.name());
        if (const QString text = badgeText(*c); !text.isEmpty()) {
            spoken += QStringLiteral(", ") + text;
        }
        if (c->isSelected) {
            spoken += QStringLiteral(", selected");
        }
        return spoken + QStringLiteral(". ") + descriptionText(c->preset);
    }
    case Qt::AccessibleDescriptionRole:
        return QStringLiteral("Return chooses the style, F2 edits its prompt");
    default:
        return {};
    }
}

QString StylePresetListModel::badgeText(const Card& card) {
    if (card.isCustom) {
        return QStringLiteral("Custom");
    }
    if (card.isEdited) {
        return QStringLiteral("Edited");
    }
    return {};
}

QString StylePresetListModel::descriptionText(const StylePreset& preset) {
    const auto& instruction = preset.instruction();
    // An empty prompt counts as none, so the card is never left without a description.
    if (!instruction || instruction->empty()) {
        return QString::fromUtf8(noInstructionDescription);
    }
    return QString::fromStdString(*instruction);
}

} // namespace orlune
