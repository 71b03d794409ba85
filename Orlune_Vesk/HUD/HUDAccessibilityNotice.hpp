#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace orlune {

class HUDCapsuleButton;

// The card above the pill when a finished take stayed on the clipboard because the desktop's
// accessibility is off: how to let Orlune paste by itself, that the text is already copied,
// and a button that turns accessibility on (after asking). 520 points wide, read as one
// container of the message and the button. GUI thread.
class HUDAccessibilityNotice final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 520;
    static constexpr const char* kMessage =
        "Turn on the desktop's accessibility (system settings \u25B8 Accessibility) to paste "
        "dictation into other apps automatically. Your text is already copied \u2014 paste it "
        "with Ctrl+V.";
    static constexpr const char* kButtonTitle = "Turn On Accessibility";

    explicit HUDAccessibilityNotice(std::function<void()> onOpenSettings,
                                    QWidget* parent = nullptr);

    QLabel* message() const { return message_; }
    HUDCapsuleButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* message_;
    HUDCapsuleButton* button_;
};

} // namespace orlune
