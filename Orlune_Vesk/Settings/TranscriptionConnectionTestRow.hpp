#pragma once

#include "Core/Async/Subscription.hpp"

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

namespace orlune {

class KitLabel;
class OnlineTranscriptionSettings;
class SettingsPushButton;
class SymbolView;

// Offers the online transcription connection test, says what it sends and shows its outcome.
// It follows the settings and their connection controller by itself: Test while no test runs
// (enabled only while the settings can test), a progress mark and Cancel while one runs, and
// the outcome once one ended. Its identifiers are `identifierPrefix` followed by
// ".transcriptionTestConnection", ".transcriptionCancelTest" and ".transcriptionTestResult".
// It keeps no state: leaving the screen is its owner's to report through leave(), which resets
// the test (a page rebuild moves the row without leaving). GUI thread.
class TranscriptionConnectionTestRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kProgressLabel = "Testing transcription connection";

    TranscriptionConnectionTestRow(std::shared_ptr<OnlineTranscriptionSettings> model,
                                   const QString& identifierPrefix, QWidget* parent = nullptr);

    // What the row does when it leaves the screen: a running test is cancelled and the result
    // cleared. Static so that it can run from the row's destruction.
    static void leave(const std::shared_ptr<OnlineTranscriptionSettings>& model);

    SettingsPushButton* testButton() const { return test_; }
    SettingsPushButton* cancelButton() const { return cancel_; }
    QWidget* progress() const { return progress_; }
    KitLabel* explanation() const { return explanation_; }
    // Shown only while the controller holds a result.
    QWidget* resultLine() const { return resultLine_; }
    KitLabel* result() const { return result_; }
    SymbolView* resultSymbol() const { return resultSymbol_; }

    // Shows what the settings hold now.
    void refresh();

private:
    void startTest();

    std::shared_ptr<OnlineTranscriptionSettings> model_;
    SettingsPushButton* test_;
    QWidget* progress_;
    SettingsPushButton* cancel_;
    KitLabel* explanation_;
    QWidget* resultLine_;
    SymbolView* resultSymbol_;
    KitLabel* result_;
    std::vector<Subscription> observations_;
};

} // namespace orlune
