#pragma once

#include "Core/Records/CustomWord.hpp"

#include <QAbstractListModel>
#include <optional>
#include <vector>

namespace orlune {

// The rows of the Dictionary pane: the view model's visible words, in its order, keyed by id.
// A new list with the same ids in the same order changes only the rows that differ; any other
// change resets the rows. GUI thread.
class WordListModel final : public QAbstractListModel {
public:
    enum Role {
        // The sounds-like text, empty when the word has none.
        soundsLike = Qt::UserRole + 1,
        // "Personal" or "Team".
        scope,
    };

    explicit WordListModel(QObject* parent = nullptr);

    void setWords(std::vector<CustomWord> words);
    const std::vector<CustomWord>& words() const { return words_; }
    // The word of a row of this model; none for another index.
    std::optional<CustomWord> word(const QModelIndex& index) const;
    // The row of the word with that id, or an invalid index.
    QModelIndex indexOf(const Uuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // "Sounds like: " and the text, or empty when the word has none (or an empty one).
    static QString soundsLikeLine(const CustomWord& word);
    static QString scopeLabel(Scope scope);

private:
    std::vector<CustomWord> words_;
};

} // namespace orlune
