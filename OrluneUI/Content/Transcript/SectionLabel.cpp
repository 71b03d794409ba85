#include "OrluneUI/Content/Transcript/SectionLabel.hpp"

#include "Core/Text/CaseMapping.hpp"
#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"
#include "OrluneUI/Kit/OrluneTracking.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"

#include <QHBoxLayout>

namespace orlune {

SectionLabel::SectionLabel(std::string text, std::optional<std::string> icon, QWidget* parent)
    : QWidget(parent) {
    KitAccessibility::setRole(this, QAccessible::Heading);
    KitAccessibility::setLabel(this, QString::fromStdString(text));
    KitAccessibility::setCombined(this, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(OrluneSpacing::xs));
    const QFont font = OrluneFonts::caption();
    if (icon) {
        icon_ = new SymbolView(*icon, IconTitle::symbolSize(font), font.weight(),
                               OrluneColors::textTertiary, this);
        row->addWidget(icon_);
    }
    text_ = new KitLabel(QString::fromStdString(text::uppercased(text)), font,
                         OrluneColors::textTertiary, this);
    text_->setTracking(OrluneTracking::large);
    text_->setLines(KitLabel::Lines::oneLineElideEnd);
    row->addWidget(text_, 1);
}

} // namespace orlune
