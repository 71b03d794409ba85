#pragma once

#include <QRectF>
#include <QStyledItemDelegate>

namespace orlune {

// Paints a cell of the Snippets grid (SnippetListModel's roles) as a snippet card: the
// shortcut chip, "Edit" and the trash button above the whole expansion, on the surface colour
// in a card of corner radius 24 with the card shadow. Every cell has the width the grid gives
// it; a card is as tall as its expansion needs. A click on the painted "Edit" or trash reports
// it; focus on a card draws the kit's focus ring around it. GUI thread.
class SnippetCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Geometry {
        QRectF card;
        QRectF chip;
        QRectF edit;
        QRectF trash;
        QRectF expansion;
    };

    // The room around each card inside its cell, half the 16-point gap between cards.
    static constexpr double kCellMargin = 8;

    explicit SnippetCardDelegate(QObject* parent = nullptr);

    // The cell's width, margins included.
    void setCellWidth(int width) { cellWidth_ = width; }
    int cellWidth() const { return cellWidth_; }

    static Geometry geometry(const QRectF& cellRect, const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void editClicked(const QModelIndex& index);
    void deleteClicked(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    int cellWidth_ = 256;
};

} // namespace orlune
