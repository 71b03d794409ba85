#pragma once

#include "OrluneUI/Kit/AnimatedValue.hpp"
#include "OrluneUI/Kit/Binding.hpp"
#include "OrluneUI/Kit/KitCard.hpp"

#include <optional>
#include <string>

class QLineEdit;

namespace orlune {

class KitButton;

// The kit's search box: a magnifying glass, a one-line field with a placeholder and a clear
// button that fades in while there is text. Writes the owner's text on every keystroke and,
// when given one, the owner's focus state as the field gains or loses focus; the box shows the
// kit's focus ring while the field has it. Return and Escape do nothing here.
class SearchField final : public KitCard {
    Q_OBJECT

public:
    SearchField(Binding<std::string> text, QString placeholder,
                std::optional<Binding<bool>> isFocused, QWidget* parent = nullptr);

    // Re-reads the owner's text and focus state (the owner set them itself).
    void refresh();
    QLineEdit* field() const { return field_; }
    KitButton* clearButton() const { return clear_; }
    // The clear button's visibility 0...1 now.
    double clearPresence() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void followText(bool animated);
    void applyColors();

    Binding<std::string> text_;
    std::optional<Binding<bool>> focused_;
    QLineEdit* field_;
    KitButton* clear_;
    AnimatedValue clearPresence_{0};
};

} // namespace orlune
