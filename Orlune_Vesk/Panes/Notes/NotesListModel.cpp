#include "Orlune_Vesk/Panes/Notes/NotesListModel.hpp"

#include <QStringList>
#include <algorithm>

namespace orlune {

NotesListModel::NotesListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void NotesListModel::setNotes(std::vector<Note> notes) {
    const bool sameRows = notes.size() == notes_.size() &&
                          std::equal(notes.begin(), notes.end(), notes_.begin(),
                                     [](const Note& a, const Note& b) { return a.id == b.id; });
    if (!sameRows) {
        beginResetModel();
        notes_ = std::move(notes);
        endResetModel();
        return;
    }
    for (std::size_t row = 0; row < notes.size(); ++row) {
        if (notes[row] == notes_[row]) {
            continue;
        }
        notes_[row] = std::move(notes[row]);
        const QModelIndex changed = index(static_cast<int>(row));
        Q_EMIT dataChanged(changed, changed);
    }
}

void NotesListModel::setSelectedID(std::optional<Uuid> id) {
    if (id == selected_) {
        return;
    }
    const std::optional<Uuid> before = std::exchange(selected_, id);
    for (const std::optional<Uuid>& touched : {before, selected_}) {
        if (touched) {
            if (const int row = rowOf(*touched); row >= 0) {
                Q_EMIT dataChanged(index(row), index(row), {selectedRole});
            }
        }
    }
}

int NotesListModel::rowOf(const Uuid& id) const {
    const auto found =
        std::find_if(notes_.begin(), notes_.end(), [&](const Note& note) { return note.id == id; });
    return found == notes_.end() ? -1 : static_cast<int>(found - notes_.begin());
}

QString NotesListModel::title(const Note& note) {
    // A title of spaces is shown as it is; only a title without characters is "Untitled".
    return note.title.empty() ? QStringLiteral("Untitled") : QString::fromStdString(note.title);
}

QString NotesListModel::spokenLabel(const Note& note) {
    QStringList parts{title(note)};
    if (note.pinned) {
        parts << QStringLiteral("Pinned");
    }
    if (!note.body.empty()) {
        parts << QString::fromStdString(note.body);
    }
    return parts.join(QStringLiteral(", "));
}

int NotesListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(notes_.size());
}

QVariant NotesListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const Note& note = notes_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return title(note);
    case Qt::AccessibleTextRole:
        return spokenLabel(note);
    case previewRole:
        return QString::fromStdString(note.body);
    case pinnedRole:
        return note.pinned;
    case selectedRole:
        return selected_ == note.id;
    case idRole:
        return QString::fromStdString(note.id.uuidString());
    default:
        return {};
    }
}

Qt::ItemFlags NotesListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace orlune
