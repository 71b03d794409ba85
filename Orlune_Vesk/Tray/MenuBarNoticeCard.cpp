#include "Orlune_Vesk/Tray/MenuBarNoticeCard.hpp"

#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orlune {

namespace {

constexpr double kTintOpacity = 0.1;

QFont titleFont() {
    return OrluneFonts::sans(14, QFont::DemiBold, TextStyle::body);
}

} // namespace

MenuBarNoticeCard::MenuBarNoticeCard(KitColor tint, std::string symbol, QString title,
                                     QString message, QWidget* parent)
    : KitCard({.fill = tint, .fillOpacity = kTintOpacity, .radius = OrluneRadius::lg}, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    const QFont font = titleFont();
    auto* glyph =
        new SymbolView(std::move(symbol), IconTitle::symbolSize(font), font.weight(), tint, this);
    KitAccessibility::setHidden(glyph, true);
    head->addWidget(glyph, 0, Qt::AlignVCenter);
    title_ = new KitLabel(title, font, OrluneColors::textPrimary, this);
    head->addWidget(title_, 1, Qt::AlignVCenter);
    column->addLayout(head);

    message_ = new KitLabel(message, OrluneFonts::sans(13, QFont::Normal, TextStyle::body),
                            OrluneColors::textSecondary, this);
    column->addWidget(message_);

    row_ = new QWidget(this);
    KitAccessibility::setRole(row_, QAccessible::Grouping);
    rowLayout_ = new QHBoxLayout(row_);
    // The buttons sit 4 below the message.
    rowLayout_->setContentsMargins(0, 4, 0, 0);
    rowLayout_->setSpacing(16);
    rowLayout_->addStretch(1);
    column->addWidget(row_);
    row_->hide();
    refreshReading();
}

void MenuBarNoticeCard::setTexts(const QString& title, const QString& message) {
    title_->setText(title);
    message_->setText(message);
    refreshReading();
}

KitTextButton* MenuBarNoticeCard::addButton(const QString& title, std::function<void()> action) {
    auto* button = new KitTextButton(title, OrluneFonts::sans(13, QFont::DemiBold, TextStyle::body),
                                     OrluneColors::info, std::move(action), row_);
    button->setPressStyle(PressableButtonStyle::silent());
    button->setFocusRing(OrluneRadius::lg);
    rowLayout_->insertWidget(rowLayout_->count() - 1, button);
    buttons_.push_back(button);
    row_->show();
    refreshReading();
    return button;
}

void MenuBarNoticeCard::clearButtons() {
    for (KitTextButton* button : buttons_) {
        // A button's own click may be what asks for this.
        button->hide();
        button->deleteLater();
    }
    buttons_.clear();
    row_->hide();
    refreshReading();
}

void MenuBarNoticeCard::refreshReading() {
    // One element while there is nothing to press inside; otherwise its parts, so that the
    // buttons stay reachable.
    const bool contains = !buttons_.empty();
    KitAccessibility::setCombined(this, !contains);
    KitAccessibility::setRole(this, contains ? QAccessible::Grouping : QAccessible::StaticText);
    KitAccessibility::setLabel(this, title_->text() + QStringLiteral(". ") + message_->text());
}

} // namespace orlune
