#pragma once

#include "Core/Account/AppleAccountError.hpp"
#include "OrluneFeatures/Account/UnavailableAppleAuthorizationProvider.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "Orlune_Vesk/Settings/AccountSection.hpp"
#include "tests/OrluneFeatures/Account/AccountFakes.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace orlune::settingspanetest {

// The account section alone in a shown window over a scripted account service.

inline const AppleAccount kNameless{*Uuid::parse("0F9619FF-8B86-D011-B42D-00C04FC964FF"),
                                    "001234.abcdef.0043", "   "};

inline std::string unavailable() {
    return accounttest::message(AppleAccountError::Kind::serviceUnavailable);
}

// What the rows show, in the terms of the state table.
struct Shown {
    std::string identity;
    std::optional<std::string> activity;
    std::optional<std::string> error;
    bool signIn = false;
    bool actions = false;

    bool operator==(const Shown&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Shown& s) {
        return out << "{" << s.identity << ", activity " << s.activity.value_or("-") << ", error "
                   << s.error.value_or("-") << ", sign-in " << s.signIn << ", actions " << s.actions
                   << "}";
    }
};

// The section over a scripted account service, shown in a window.
struct AccountRig {
    test::Window window{640, 640};
    std::shared_ptr<accounttest::ScriptedAccountService> service =
        std::make_shared<accounttest::ScriptedAccountService>();
    std::shared_ptr<AppleAccountViewModel> model = std::make_shared<AppleAccountViewModel>(service);
    AccountSection* section = nullptr;

    explicit AccountRig(std::shared_ptr<AppleAuthorizationProviding> provider =
                            std::make_shared<UnavailableAppleAuthorizationProvider>()) {
        auto* layout = new QVBoxLayout(&window.root);
        section = new AccountSection(model, std::move(provider), &window.root);
        layout->addWidget(section);
        layout->addStretch(1);
        window.show();
        settle();
    }
    ~AccountRig() {
        delete section;
        while (service->open() > 0) {
            service->fail(AppleAccountError::serviceUnavailable());
        }
        window.executor.runUntilIdle();
    }

    void settle() {
        window.executor.runUntilIdle();
        for (int pass = 0; pass < 4; ++pass) {
            QApplication::processEvents();
        }
        window.executor.runUntilIdle();
    }
    void start(Task<void> task) {
        spawn(window.executor, std::move(task));
        settle();
    }
    void signIn(const AppleAccount& account) {
        const AppleSignInChallenge challenge = model->prepareSignIn();
        start(model->completeSignIn(AppleAuthorizationProof{"token", "code", account.appleUserID,
                                                            challenge.state, account.displayName}));
        service->answerSignIn(account);
        settle();
    }
    // Signed in as Ada, nothing running.
    void signedIn() {
        service->answerRefresh(std::nullopt);
        settle();
        signIn(accounttest::kAda);
    }

    Shown shown() const {
        Shown s;
        s.identity = section->identityRow()->value()->text().toStdString();
        if (section->activityLabel() != nullptr) {
            s.activity = section->activityLabel()->text().toStdString();
        }
        if (section->errorLabel() != nullptr) {
            s.error = section->errorLabel()->text().toStdString();
        }
        s.signIn = section->signInRow() != nullptr;
        const bool signOut = section->signOutRow() != nullptr;
        const bool remove = section->deleteRow() != nullptr;
        EXPECT_EQ(signOut, remove) << "sign out and delete go together";
        s.actions = signOut && remove;
        return s;
    }
};

} // namespace orlune::settingspanetest
