#pragma once

#include "Core/Records/Snippet.hpp"

#include <QAbstractListModel>
#include <optional>
#include <vector>

namespace orlune {

// The cards of the Snippets pane: the view model's visible snippets, in its order, keyed by
// id. A new list with the same ids in the same order changes only the cards that differ; any
// other change resets them. GUI thread.
class SnippetListModel final : public QAbstractListModel {
public:
    enum Role {
        // The expansion, verbatim; the display text is the shortcut.
        expansion = Qt::UserRole + 1,
    };

    explicit SnippetListModel(QObject* parent = nullptr);

    void setSnippets(std::vector<Snippet> snippets);
    const std::vector<Snippet>& snippets() const { return snippets_; }
    std::optional<Snippet> snippet(const QModelIndex& index) const;
    QModelIndex indexOf(const Uuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Snippet> snippets_;
};

} // namespace orlune
