#pragma once

#include <QRectF>
#include <QStyledItemDelegate>

namespace orlune {

// Paints a row of the Dictionary pane (WordListModel's roles) as a word row: the term and its
// "Sounds like: " line, the scope badge, "Edit" and the trash button, on the surface colour in
// a card of corner radius 24, 22 points in from the list's sides and 12 apart. A click on the
// painted "Edit" or trash reports it; focus on a row draws the kit's focus ring around it.
// GUI thread.
class WordRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Geometry {
        QRectF card;
        QRectF term;
        QRectF soundsLike;
        QRectF badge;
        QRectF edit;
        QRectF trash;
    };

    explicit WordRowDelegate(QObject* parent = nullptr);

    // Where the parts of the row of `index` lie in `rowRect`.
    static Geometry geometry(const QRectF& rowRect, const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void editClicked(const QModelIndex& index);
    void deleteClicked(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

} // namespace orlune
