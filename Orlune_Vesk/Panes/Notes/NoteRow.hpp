#pragma once

#include <QStyledItemDelegate>

namespace orlune {

// Draws one row of the notes list from NotesListModel's roles: the title on one line, a
// one-line preview of the body under it and, for a pinned note, a pin at the trailing edge;
// the open note on the surface colour in a rounded rectangle, the keyboard's current row with
// the kit's focus outline. Every row has the same height, so a long list lays out at once.
class NoteRow final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit NoteRow(QObject* parent = nullptr);

    static constexpr double kPadding = 12;
    static constexpr double kCornerRadius = 16;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace orlune
