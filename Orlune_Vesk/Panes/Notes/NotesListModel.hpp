#pragma once

// moc cannot parse the JSON library under the note record; it needs none of it.
#ifndef Q_MOC_RUN
#include "Core/Base/Uuid.hpp"
#include "Core/Records/Note.hpp"
#endif

#include <QAbstractListModel>
#include <QString>
#include <optional>
#include <vector>

namespace orlune {

// The rows of the notes list: the visible notes as the notes model orders them, and which of
// them is open. A list whose notes keep their ids in order changes row by row; any other change
// resets the model. GUI thread.
class NotesListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        previewRole = Qt::UserRole + 1,
        pinnedRole,
        selectedRole,
        idRole,
    };

    explicit NotesListModel(QObject* parent = nullptr);

    void setNotes(std::vector<Note> notes);
    const std::vector<Note>& notes() const { return notes_; }
    void setSelectedID(std::optional<Uuid> id);
    const std::optional<Uuid>& selectedID() const { return selected_; }
    // The row of the note `id`, or -1.
    int rowOf(const Uuid& id) const;

    // The row's title: the note's title, "Untitled" when it has no characters at all.
    static QString title(const Note& note);
    // The title, "Pinned" for a pinned note and the body when it is not empty, joined by ", ".
    static QString spokenLabel(const Note& note);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<Note> notes_;
    std::optional<Uuid> selected_;
};

} // namespace orlune
