#include "OrluneUI/Kit/UndoBanner.hpp"

#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"

#include <QHBoxLayout>

namespace orlune {

UndoBanner::UndoBanner(QString message, std::function<void()> onUndo, QWidget* parent)
    : KitCard({OrluneColors::textPrimary, 1, std::nullopt, 1, 1, OrluneRadius::pill}, parent) {
    KitAccessibility::setRole(this, QAccessible::Button);
    KitAccessibility::setCombined(this, true);
    KitAccessibility::setLabel(this, message);
    KitAccessibility::setHint(this, QStringLiteral("Press to undo the deletion"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(12);
    auto* glyph = new SymbolView("trash", OrluneIconSize::xs, OrluneIconWeight::standard,
                                 OrluneColors::background, this);
    glyph->setColor(OrluneColors::background, 0.8);
    row->addWidget(glyph);
    auto* text = new KitLabel(message, OrluneFonts::sans(13, QFont::Medium, TextStyle::footnote),
                              OrluneColors::background, this);
    text->setLines(KitLabel::Lines::oneLineElideMiddle);
    row->addWidget(text, 1);
    // The spacer keeps at least 8 points (plus the row spacing) before the button.
    row->addSpacing(8);
    undo_ = new KitTextButton(QStringLiteral("Undo"),
                              OrluneFonts::sans(13, QFont::Bold, TextStyle::footnote),
                              OrluneColors::onInverseAction, std::move(onUndo), this);
    undo_->setMinimumHitTarget(OrluneSize::minimumHitTarget);
    undo_->setFocusRing(OrluneRadius::pill);
    // The ring lies on the banner's inverted fill, where the canvas colour shows.
    undo_->focusRing()->setColor(OrluneColors::background);
    row->addWidget(undo_);
}

} // namespace orlune
