#pragma once

#include <QRectF>
#include <QStyledItemDelegate>

namespace orlune {

// Paints a row of the Styles pane (StylePresetListModel's roles) as a style card: the name in
// the serif face with its "Custom" or "Edited" badge, the whole description, the edit button
// and, on the active style, the check mark; the active card is drawn inverted. Cards have
// corner radius 24 and the card shadow, 22 points in from the list's sides and 16 apart. A
// click on the painted edit button reports an edit; a click anywhere else on a card that is
// not the active one reports a choice. Focus on a card draws the kit's focus ring around it.
// GUI thread.
class StylePresetCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Geometry {
        QRectF card;
        QRectF name;
        QRectF badge;
        QRectF description;
        QRectF edit;
        // Empty unless the card is the active style's.
        QRectF check;
    };

    explicit StylePresetCardDelegate(QObject* parent = nullptr);

    static Geometry geometry(const QRectF& rowRect, const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void editClicked(const QModelIndex& index);
    void selectClicked(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

} // namespace orlune
