#pragma once

#include "Core/Styles/StylePreset.hpp"

#include <QAbstractListModel>
#include <optional>
#include <vector>

namespace orlune {

// The cards of the Styles pane: every preset of the style model in its order (the built-in
// styles, then the custom ones), each with whether it is the active, a custom or an edited
// style. A new list with the same ids in the same order changes only the cards that differ;
// any other change resets them. GUI thread.
class StylePresetListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    struct Card {
        StylePreset preset;
        bool isSelected = false;
        bool isCustom = false;
        bool isEdited = false;
        bool operator==(const Card&) const = default;
    };

    enum Role {
        // The card's description: the instruction, or the text of a style without one.
        description = Qt::UserRole + 1,
        // "Custom", "Edited" or empty.
        badge,
        selected,
    };

    static constexpr const char* noInstructionDescription =
        "Punctuation + disfluency only. The safe default.";

    explicit StylePresetListModel(QObject* parent = nullptr);

    void setCards(std::vector<Card> cards);
    const std::vector<Card>& cards() const { return cards_; }
    std::optional<Card> card(const QModelIndex& index) const;
    QModelIndex indexOf(const std::string& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // "Custom" wins over "Edited"; empty for neither.
    static QString badgeText(const Card& card);
    static QString descriptionText(const StylePreset& preset);

private:
    std::vector<Card> cards_;
};

} // namespace orlune
