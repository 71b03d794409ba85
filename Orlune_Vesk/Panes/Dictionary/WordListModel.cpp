#include "Orlune_Vesk/Panes/Dictionary/WordListModel.hpp"

#include <algorithm>

namespace orlune {
namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

bool sameIds(const std::vector<CustomWord>& a, const std::vector<CustomWord>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CustomWord& x, const CustomWord& y) { return x.id == y.id; });
}

} // namespace

WordListModel::WordListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void WordListModel::setWords(std::vector<CustomWord> words) {
    if (words == words_) {
        return;
    }
    if (!sameIds(words, words_)) {
        beginResetModel();
        words_ = std::move(words);
        endResetModel();
        return;
    }
    for (std::size_t row = 0; row < words.size(); ++row) {
        if (!(words[row] == words_[row])) {
            words_[row] = std::move(words[row]);
            const QModelIndex changed = index(static_cast<int>(row));
            Q_EMIT dataChanged(changed, changed);
        }
    }
}

std::optional<CustomWord> WordListModel::word(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= rowCount()) {
        return std::nullopt;
    }
    return words_[static_cast<std::size_t>(index.row())];
}

QModelIndex WordListModel::indexOf(const Uuid& id) const {
    const auto found =
        std::find_if(words_.begin(), words_.end(), [&](const CustomWord& w) { return w.id == id; });
    if (found == words_.end()) {
        return {};
    }
    return index(static_cast<int>(found - words_.begin()));
}

int WordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(words_.size());
}

QVariant WordListModel::data(const QModelIndex& index, int role) const {
    const std::optional<CustomWord> w = word(index);
    if (!w) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return q(w->term);
    case Role::soundsLike:
        return w->soundsLike ? q(*w->soundsLike) : QString();
    case Role::scope:
        return scopeLabel(w->scope);
    case Qt::AccessibleTextRole: {
        QString spoken = q(w->term);
        const QString line = soundsLikeLine(*w);
        if (!line.isEmpty()) {
            spoken += QStringLiteral(", ") + line;
        }
        return spoken + QStringLiteral(", ") + scopeLabel(w->scope);
    }
    case Qt::AccessibleDescriptionRole:
        return QStringLiteral("Return edits the word, Delete deletes it");
    default:
        return {};
    }
}

QString WordListModel::soundsLikeLine(const CustomWord& word) {
    if (!word.soundsLike || word.soundsLike->empty()) {
        return {};
    }
    return QStringLiteral("Sounds like: ") + q(*word.soundsLike);
}

QString WordListModel::scopeLabel(Scope scope) {
    return scope == Scope::team ? QStringLiteral("Team") : QStringLiteral("Personal");
}

} // namespace orlune
