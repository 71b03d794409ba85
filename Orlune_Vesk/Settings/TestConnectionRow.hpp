#pragma once

#include "Cleanup/ChatCompletions/PolishingAPIConnectionTest.hpp"
#include "Orlune_Vesk/Settings/SettingsRowKit.hpp"

#include <functional>
#include <optional>

namespace orlune {

class KitLabel;
class SymbolView;

// The last row of the API polishing section: "Test connection" with a Test button, the caption
// that the test sends a sample, and the last test's outcome. It runs nothing itself: whether a
// test runs, the outcome and the button's action come from the caller, which calls update()
// with new values. GUI thread.
class TestConnectionRow final : public SettingsRowChrome {
    Q_OBJECT

public:
    struct Inputs {
        bool isTesting = false;
        std::optional<PolishingAPIConnectionTest::Result> result;
        std::function<void()> onTest;
    };

    explicit TestConnectionRow(Inputs inputs, QWidget* parent = nullptr);
    void update(Inputs inputs);

    SettingsPushButton* testButton() const { return button_; }
    KitLabel* caption() const { return caption_; }
    // Hidden without an outcome to show (none, or a test running).
    QWidget* outcomeLine() const { return outcomeLine_; }
    KitLabel* outcome() const { return outcome_; }

private:
    Inputs inputs_;
    SettingsPushButton* button_;
    KitLabel* caption_;
    QWidget* outcomeLine_;
    SymbolView* outcomeSymbol_;
    KitLabel* outcome_;
};

} // namespace orlune
