#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/Subscription.hpp"
#include "OrluneFeatures/Account/AccountSectionState.hpp"
#include "Orlune_Vesk/Settings/SettingsRowKit.hpp"

#include <QMessageBox>
#include <QPointer>
#include <memory>
#include <vector>

namespace orlune {

class AppleAccountViewModel;
class AppleAuthorizationProviding;
class KitLabel;

// The "Account" group of the account page: the Apple account signed in (or "Not signed in"),
// what the account area is doing, its last error, the Sign in with Apple control while nobody
// is signed in, and Sign out and Delete account, each behind a confirmation. Everything it
// shows is the view model's section state; it calls the view model and nothing else.
//
// Where the system cannot sign in with Apple (Linux) the control is the reason, as text: no
// button that would do nothing. A long-lived widget: it follows the view model itself and
// redraws its rows once per turn of the event loop; each time it comes on screen it asks the
// view model to refresh, and leaving the screen cancels that. GUI thread.
class AccountSection final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kSignOutTitle = "Sign out of your Apple account?";
    static constexpr const char* kSignOutMessage =
        "Orlune keeps your notes, recordings and settings on this computer. You can keep dictating "
        "while signed out.";
    static constexpr const char* kSignOutSubtitle =
        "Your notes and recordings stay on this computer.";

    AccountSection(std::shared_ptr<AppleAccountViewModel> account,
                   std::shared_ptr<AppleAuthorizationProviding> provider,
                   QWidget* parent = nullptr);
    ~AccountSection() override;

    // Redraws at once instead of on the next turn of the loop.
    void updateNow();
    SettingsGroup* group() const { return group_; }
    // The state the rows show.
    const AccountSectionState& shownState() const { return shown_; }

    SettingsValueRow* identityRow() const { return identityRow_; }
    // Null while absent.
    QWidget* activityRow() const { return activityRow_; }
    KitLabel* activityLabel() const { return activityLabel_; }
    QWidget* errorRow() const { return errorRow_; }
    KitLabel* errorLabel() const { return errorLabel_; }
    QWidget* signInRow() const { return signInRow_; }
    // The sign-in button where the system can sign in; null where it cannot.
    SettingsPushButton* signInButton() const { return signInButton_; }
    // The reason the system cannot sign in, shown in the button's place; null where it can.
    KitLabel* signInUnavailable() const { return signInUnavailable_; }
    KitLabel* footnote() const { return footnote_; }
    SettingsActionRow* signOutRow() const { return signOutRow_; }
    SettingsActionRow* deleteRow() const { return deleteRow_; }
    // The open confirmations, or null.
    QMessageBox* signOutConfirmation() const { return signOutConfirmation_; }
    QMessageBox* deleteConfirmation() const { return deleteConfirmation_; }

private:
    void addRow(QWidget* row);
    QWidget* card() const;

    struct Tasks {
        Handle<void> refresh;
    };

    void scheduleUpdate();
    void clearRows();
    void addSignInRow();
    void confirmSignOut();
    void confirmDelete();
    QMessageBox* makeConfirmation(const QString& title, const QString& message,
                                  const QString& confirm, const QString& name);

    std::shared_ptr<AppleAccountViewModel> account_;
    std::shared_ptr<AppleAuthorizationProviding> provider_;
    std::shared_ptr<Tasks> tasks_ = std::make_shared<Tasks>();
    AccountSectionState shown_;
    bool updateQueued_ = false;

    SettingsValueRow* identityRow_ = nullptr;
    QWidget* activityRow_ = nullptr;
    KitLabel* activityLabel_ = nullptr;
    QWidget* errorRow_ = nullptr;
    KitLabel* errorLabel_ = nullptr;
    QWidget* signInRow_ = nullptr;
    SettingsPushButton* signInButton_ = nullptr;
    KitLabel* signInUnavailable_ = nullptr;
    KitLabel* footnote_ = nullptr;
    SettingsActionRow* signOutRow_ = nullptr;
    SettingsActionRow* deleteRow_ = nullptr;
    QPointer<QMessageBox> signOutConfirmation_;
    QPointer<QMessageBox> deleteConfirmation_;
    SettingsGroup* group_ = nullptr;
    std::vector<Subscription> observations_;
};

} // namespace orlune
