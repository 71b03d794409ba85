#pragma once

#include "Core/Account/AppleAccount.hpp"
#include "OrluneFeatures/Account/AppleAccountPhase.hpp"

#include <optional>
#include <string>

namespace orlune {

// What the account section of the settings window shows, derived afresh from the view model's
// account and phase each time it is read: the line naming the account, the running activity,
// the last error, which controls are offered, and a fixed footnote. A plain value.
struct AccountSectionState {
    // The texts of the confirmation shown before the account is deleted.
    struct Deletion {
        std::string title = "Delete your Orlune account?";
        std::string summary = "Deleting removes your sign-in from the Orlune account service.";
        std::string message =
            "This permanently removes your sign-in from the Orlune account service. Your notes "
            "and recordings stay on this device, and your Apple Account itself is not deleted.";
        std::string confirm = "Delete account";

        // All four standard texts.
        static const Deletion standard;

        bool operator==(const Deletion&) const = default;
    };

    static constexpr const char* kFootnote =
        "Recording, saving and editing always work without an account.";

    std::string identityValue;
    std::optional<std::string> activityLabel;
    std::optional<std::string> errorMessage;
    bool isSignedIn = false;
    bool showsSignInControl = false;
    bool showsSignOut = false;
    bool showsDeleteAccount = false;
    std::string footnote = kFootnote;

    // The state for an account (none when signed out) in a phase. Cannot fail.
    static AccountSectionState make(const std::optional<AppleAccount>& account,
                                    const AppleAccountPhase& phase);

    bool operator==(const AccountSectionState&) const = default;
};

} // namespace orlune
