#pragma once

#include "OrluneUI/Kit/KitCard.hpp"

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace orlune {

class KitLabel;
class KitTextButton;

// A notice of the tray panel (a failed take, delivery without accessibility): padded 12 on the
// tint at 10 % in a rounded rectangle of radius 16, holding the tint's symbol (hidden from
// assistive technology) beside the title in sans 14 semibold, the message in sans 13 wrapped
// in full, and the buttons added in a row below it (sans 13 semibold in the deeper green, focus
// ring radius 16). Read as one element of title and message while it has no button; with
// buttons its children are read, so they stay reachable. GUI thread.
class MenuBarNoticeCard final : public KitCard {
    Q_OBJECT

public:
    MenuBarNoticeCard(KitColor tint, std::string symbol, QString title, QString message,
                      QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& message);
    // Adds a button at the end of the bottom row.
    KitTextButton* addButton(const QString& title, std::function<void()> action);
    // Removes every button.
    void clearButtons();

    KitLabel* titleLabel() const { return title_; }
    KitLabel* messageLabel() const { return message_; }
    const std::vector<KitTextButton*>& buttons() const { return buttons_; }

private:
    void refreshReading();

    KitLabel* title_;
    KitLabel* message_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    std::vector<KitTextButton*> buttons_;
};

} // namespace orlune
