#include "Orlune_Vesk/Panes/Notes/NoteRow.hpp"

#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesListModel.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <cmath>

namespace orlune {
namespace {

QFont titleFont() {
    return OrluneFonts::sans(14, QFont::DemiBold, TextStyle::body);
}

QFont previewFont() {
    return OrluneFonts::sans(12, QFont::Normal, TextStyle::body);
}

constexpr double kPinSize = 11;
constexpr double kLineGap = 2;

} // namespace

NoteRow::NoteRow(QObject* parent)
    : QStyledItemDelegate(parent) {}

QSize NoteRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const double lines =
        std::ceil(KitPainting::lineSize(QStringLiteral("Ag"), titleFont()).height()) + kLineGap +
        std::ceil(KitPainting::lineSize(QStringLiteral("Ag"), previewFont()).height());
    return {option.rect.width() > 0 ? option.rect.width() : 240,
            static_cast<int>(lines + 2 * kPadding)};
}

void NoteRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                    const QModelIndex& index) const {
    const Appearance appearance = KitEnvironment::appearance(option.widget);
    const QRectF rect = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QPainterPath shape;
    shape.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    if (index.data(NotesListModel::selectedRole).toBool()) {
        painter->fillPath(shape, OrluneColors::surface.resolve(appearance));
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillPath(shape, OrluneColors::textPrimary.resolve(appearance, 0.06));
    }
    if ((option.state & QStyle::State_HasFocus) && option.widget != nullptr &&
        option.widget->hasFocus()) {
        QPen ring(OrluneColors::info.resolve(appearance), FocusRing::kWidth);
        painter->setPen(ring);
        painter->drawRoundedRect(rect.adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
    }

    QRectF content = rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    if (index.data(NotesListModel::pinnedRole).toBool()) {
        const QRectF pin(content.right() - kPinSize, content.top(), kPinSize, kPinSize + 4);
        OrluneSymbols::paint(*painter, pin, "pin.fill", kPinSize, QFont::Normal,
                             OrluneColors::textTertiary.resolve(appearance));
        content.setRight(pin.left() - 8);
    }
    const QFont title = titleFont();
    const QFont preview = previewFont();
    const double titleHeight =
        std::ceil(KitPainting::lineSize(QStringLiteral("Ag"), title).height());
    const double previewHeight =
        std::ceil(KitPainting::lineSize(QStringLiteral("Ag"), preview).height());
    KitPainting::drawLine(*painter,
                          QRectF(content.left(), content.top(), content.width(), titleHeight),
                          index.data(Qt::DisplayRole).toString(), title,
                          OrluneColors::textPrimary.resolve(appearance));
    // One line of the body: its line breaks shown as spaces.
    QString body = index.data(NotesListModel::previewRole).toString();
    body.replace(QLatin1Char('\n'), QLatin1Char(' '));
    KitPainting::drawLine(*painter,
                          QRectF(content.left(), content.top() + titleHeight + kLineGap,
                                 content.width(), previewHeight),
                          body, preview, OrluneColors::textTertiary.resolve(appearance));
    painter->restore();
}

} // namespace orlune
