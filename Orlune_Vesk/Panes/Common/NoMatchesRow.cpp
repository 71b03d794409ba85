#include "Orlune_Vesk/Panes/Common/NoMatchesRow.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"

#include <QVBoxLayout>

namespace orlune {

NoMatchesRow::NoMatchesRow(QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    auto* text = new KitLabel(QString::fromUtf8(kText), OrluneFonts::body(),
                              OrluneColors::textTertiary, this);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    KitAccessibility::setIdentifier(text, QStringLiteral("list.noMatches"));
    column->addWidget(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

} // namespace orlune
