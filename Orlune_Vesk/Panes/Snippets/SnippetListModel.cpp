#include "Orlune_Vesk/Panes/Snippets/SnippetListModel.hpp"

#include <algorithm>

namespace orlune {
namespace {

bool sameIds(const std::vector<Snippet>& a, const std::vector<Snippet>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Snippet& x, const Snippet& y) { return x.id() == y.id(); });
}

} // namespace

SnippetListModel::SnippetListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void SnippetListModel::setSnippets(std::vector<Snippet> snippets) {
    if (snippets == snippets_) {
        return;
    }
    if (!sameIds(snippets, snippets_)) {
        beginResetModel();
        snippets_ = std::move(snippets);
        endResetModel();
        return;
    }
    for (std::size_t row = 0; row < snippets.size(); ++row) {
        if (!(snippets[row] == snippets_[row])) {
            snippets_[row] = std::move(snippets[row]);
            const QModelIndex changed = index(static_cast<int>(row));
            Q_EMIT dataChanged(changed, changed);
        }
    }
}

std::optional<Snippet> SnippetListModel::snippet(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= rowCount()) {
        return std::nullopt;
    }
    return snippets_[static_cast<std::size_t>(index.row())];
}

QModelIndex SnippetListModel::indexOf(const Uuid& id) const {
    const auto found = std::find_if(snippets_.begin(), snippets_.end(),
                                    [&](const Snippet& s) { return s.id() == id; });
    if (found == snippets_.end()) {
        return {};
    }
    return index(static_cast<int>(found - snippets_.begin()));
}

int SnippetListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(snippets_.size());
}

QVariant SnippetListModel::data(const QModelIndex& index, int role) const {
    const std::optional<Snippet> s = snippet(index);
    if (!s) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(s->shortcut());
    case Role::expansion:
        return QString::fromStdString(s->expansion);
    case Qt::AccessibleTextRole:
        return QString::fromStdString(s->shortcut()) + QStringLiteral(": ") +
               QString::fromStdString(s->expansion);
    case Qt::AccessibleDescriptionRole:
        return QStringLiteral("Return edits the snippet, Delete deletes it");
    default:
        return {};
    }
}

} // namespace orlune
