// The account section over the account view model: the rows for each account and phase, the
// two confirmations, the sign-in control where the system can and cannot sign in with Apple,
// the refresh on coming on screen (also with the real client and no stored session), and the
// account row of the pane's landing.

#include "Core/Account/AppleAccountError.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "OrluneData/Account/AppleAccountClient.hpp"
#include "OrluneFeatures/Account/UnavailableAppleAuthorizationProvider.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "Orlune_Vesk/Settings/AccountSection.hpp"
#include "Orlune_Vesk/Settings/SettingsSectionSlot.hpp"
#include "tests/OrluneFeatures/Account/AccountFakes.hpp"
#include "tests/Orlune_Vesk/Settings/AccountSectionRig.hpp"
#include "tests/Orlune_Vesk/Settings/SettingsPaneRig.hpp"
#include "tests/Support/Audio/RealTimePolling.hpp"
#include "tests/Support/Credentials/TestKeyring.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace orlune::settingspanetest {
namespace {

using accounttest::kAda;
using accounttest::ScriptedAccountService;
using accounttest::ScriptedAuthorizationProvider;

TEST(AccountSection, ShowsEachAccountAndPhaseAsTheStateTableSays) {
    struct Step {
        const char* name;
        std::function<void(AccountRig&)> act;
        Shown expected;
    };
    const std::string none = "Not signed in";
    const std::vector<Step> steps{
        {"opened signed out: the refresh runs",
         [](AccountRig&) {},
         {none, "Checking your account…", std::nullopt, true, false}},
        {"nobody signed in",
         [](AccountRig& r) { r.service->answerRefresh(std::nullopt); },
         {none, std::nullopt, std::nullopt, true, false}},
        {"the sign-in sheet is open",
         [](AccountRig& r) { (void)r.model->prepareSignIn(); },
         {none, "Signing in…", std::nullopt, true, false}},
        {"the sheet was cancelled",
         [](AccountRig& r) {
             r.start(r.model->cancelSignIn());
             r.service->succeed();
         },
         {none, std::nullopt, std::nullopt, true, false}},
        {"a refresh failed",
         [](AccountRig& r) {
             r.start(r.model->refresh());
             r.service->fail(AppleAccountError::serviceUnavailable());
         },
         {none, std::nullopt, unavailable(), true, false}},
        {"signed in",
         [](AccountRig& r) { r.signIn(kAda); },
         {"Ada Lovelace", std::nullopt, std::nullopt, false, true}},
        {"checking while signed in",
         [](AccountRig& r) { r.start(r.model->refresh()); },
         {"Ada Lovelace", "Checking your account…", std::nullopt, false, false}},
        {"checked",
         [](AccountRig& r) { r.service->answerRefresh(kAda); },
         {"Ada Lovelace", std::nullopt, std::nullopt, false, true}},
        {"deleting",
         [](AccountRig& r) { r.start(r.model->deleteAccount()); },
         {"Ada Lovelace", "Deleting your account…", std::nullopt, false, false}},
        {"the deletion failed: still signed in, both actions offered",
         [](AccountRig& r) { r.service->fail(AppleAccountError::serviceUnavailable()); },
         {"Ada Lovelace", std::nullopt, unavailable(), false, true}},
        {"signing out: the account is forgotten at once",
         [](AccountRig& r) { r.start(r.model->signOut()); },
         {none, "Signing out…", std::nullopt, false, false}},
        {"the sign-out failed: signed out, with the error and the sign-in control",
         [](AccountRig& r) { r.service->fail(AppleAccountError::serviceUnavailable()); },
         {none, std::nullopt, unavailable(), true, false}},
        {"a blank display name reads as the fallback",
         [](AccountRig& r) { r.signIn(kNameless); },
         {"Apple account", std::nullopt, std::nullopt, false, true}},
    };
    AccountRig rig;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(rig);
        rig.settle();
        EXPECT_EQ(rig.shown(), step.expected);
        EXPECT_EQ(rig.section->shownState(), rig.model->sectionState());
    }
}

TEST(AccountSection, TheSignInControlOnLinuxIsItsReasonNeverADeadButton) {
    AccountRig rig;
    rig.service->answerRefresh(std::nullopt);
    rig.settle();
    EXPECT_EQ(rig.section->signInButton(), nullptr);
    ASSERT_NE(rig.section->signInUnavailable(), nullptr);
    EXPECT_EQ(rig.section->signInUnavailable()->text().toStdString(),
              UnavailableAppleAuthorizationProvider::kReason);
    EXPECT_EQ(rig.section->footnote()->text(), QString::fromUtf8(AccountSectionState::kFootnote));
    EXPECT_EQ(rig.section->findChildren<QAbstractButton*>().size(), 0);
}

TEST(AccountSection, WhereTheSystemCanSignInTheButtonStartsTheSheet) {
    auto provider = std::make_shared<ScriptedAuthorizationProvider>();
    AccountRig rig(provider);
    // Busy checking: the button cannot be pressed.
    ASSERT_NE(rig.section->signInButton(), nullptr);
    EXPECT_EQ(rig.section->signInUnavailable(), nullptr);
    EXPECT_FALSE(rig.section->signInButton()->isEnabled());
    rig.service->answerRefresh(std::nullopt);
    rig.settle();
    SettingsPushButton* button = rig.section->signInButton();
    EXPECT_EQ(button->title(), QStringLiteral("Sign in with Apple"));
    EXPECT_EQ(button->objectName(), QStringLiteral("account.signInWithApple"));
    EXPECT_TRUE(button->isEnabled());
    button->click();
    rig.settle();
    // The sheet was shown and cancelled: the authorization is revoked with the service.
    EXPECT_EQ(provider->requests.size(), 1u);
    EXPECT_EQ(rig.service->callNames().back(), "authorizationRevoked");
}

TEST(AccountSection, EveryControlIsReachableNamedAndFoundAgainByItsName) {
    AccountRig rig;
    rig.signedIn();
    QStringList names;
    for (QWidget* w : rig.section->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        EXPECT_FALSE(w->objectName().isEmpty());
        EXPECT_FALSE(names.contains(w->objectName()));
        names.push_back(w->objectName());
        EXPECT_FALSE(test::spoken(w).name.isEmpty()) << w->objectName().toStdString();
    }
    EXPECT_EQ(names, (QStringList{"mac.settings.account.signOut", "mac.settings.account.delete"}));
    // A redraw gives the focus back to the same action.
    rig.section->deleteRow()->button()->setFocus();
    rig.section->updateNow();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(),
              QStringLiteral("mac.settings.account.delete"));
}

TEST(AccountSection, CancelInEitherConfirmationChangesNothing) {
    AccountRig rig;
    rig.signedIn();
    const Shown before = rig.shown();
    const std::size_t calls = rig.service->calls.size();

    struct Case {
        const char* name;
        std::function<SettingsPushButton*()> button;
        std::function<QMessageBox*()> box;
        QString title;
        QString message;
        QString confirm;
    };
    const AccountSectionState::Deletion& deletion = AccountSectionState::Deletion::standard;
    const std::vector<Case> cases{
        {"sign out", [&] { return rig.section->signOutRow()->button(); },
         [&] { return rig.section->signOutConfirmation(); },
         QString::fromUtf8(AccountSection::kSignOutTitle),
         QString::fromUtf8(AccountSection::kSignOutMessage), QStringLiteral("Sign out")},
        {"delete", [&] { return rig.section->deleteRow()->button(); },
         [&] { return rig.section->deleteConfirmation(); }, QString::fromStdString(deletion.title),
         QString::fromStdString(deletion.message), QString::fromStdString(deletion.confirm)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool escape : {false, true}) {
            c.button()->click();
            rig.settle();
            QMessageBox* box = c.box();
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(box->text(), c.title);
            EXPECT_EQ(box->accessibleName(), c.title);
            EXPECT_EQ(box->informativeText(), c.message);
            auto* confirm = box->findChild<QPushButton*>(box->objectName() + ".confirm");
            auto* cancel = box->findChild<QPushButton*>(box->objectName() + ".cancel");
            ASSERT_NE(confirm, nullptr);
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(confirm->text(), c.confirm);
            EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
            EXPECT_EQ(box->defaultButton(), cancel);
            if (escape) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                cancel->click();
            }
            rig.settle();
            EXPECT_EQ(c.box(), nullptr);
            EXPECT_EQ(rig.service->calls.size(), calls);
            EXPECT_EQ(rig.shown(), before);
        }
    }
}

TEST(AccountSection, ConfirmingRunsTheSignOutOrTheDeletion) {
    AccountRig rig;
    rig.signedIn();
    rig.section->deleteRow()->button()->click();
    rig.settle();
    rig.section->deleteConfirmation()
        ->findChild<QPushButton*>("mac.settings.account.deleteConfirmation.confirm")
        ->click();
    rig.settle();
    EXPECT_EQ(rig.service->callNames().back(), "deleteAccount");
    EXPECT_EQ(rig.shown().activity, "Deleting your account…");
    rig.service->succeed();
    rig.settle();
    EXPECT_EQ(rig.shown(), (Shown{"Not signed in", std::nullopt, std::nullopt, true, false}));

    rig.signIn(kAda);
    rig.section->signOutRow()->button()->click();
    rig.settle();
    rig.section->signOutConfirmation()
        ->findChild<QPushButton*>("mac.settings.account.signOutConfirmation.confirm")
        ->click();
    rig.settle();
    EXPECT_EQ(rig.service->callNames().back(), "signOut");
    EXPECT_EQ(rig.shown(), (Shown{"Not signed in", "Signing out…", std::nullopt, false, false}));
    rig.service->succeed();
    rig.settle();
    EXPECT_EQ(rig.shown(), (Shown{"Not signed in", std::nullopt, std::nullopt, true, false}));
}

TEST(AccountSection, TheLandingListsTheAccountAndItsPageRefreshesOnEveryVisit) {
    auto service = std::make_shared<ScriptedAccountService>();
    auto model = std::make_shared<AppleAccountViewModel>(service);
    PaneRig rig({.landing = std::nullopt, .configure = [&](SettingsPaneInputs& in) {
                     in.account = model;
                     in.sections.account = SettingsSectionSlot::input([model](QWidget* p) {
                         return new AccountSection(
                             model, std::make_shared<UnavailableAppleAuthorizationProvider>(), p);
                     });
                 }});
    auto* row = rig.find<SettingsDestinationRow>("mac.settings.group.account");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->summary(), QStringLiteral("Not signed in"));

    rig.open(SettingsDestination::account);
    EXPECT_EQ(service->callNames(), std::vector<std::string>{"refresh"});
    service->answerRefresh(kAda);
    rig.settle();
    auto* section = rig.pane->pageContent()->findChild<AccountSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->identityRow()->value()->text(), QStringLiteral("Ada Lovelace"));

    rig.pane->goBack();
    rig.settle();
    EXPECT_EQ(rig.find<SettingsDestinationRow>("mac.settings.group.account")->summary(),
              QStringLiteral("Ada Lovelace"));
    rig.open(SettingsDestination::account);
    EXPECT_EQ(service->callNames(), (std::vector<std::string>{"refresh", "refresh"}));
    // Leaving while the refresh runs cancels it: neither left checking nor failed.
    rig.pane->goBack();
    rig.settle();
    EXPECT_EQ(model->phase(), AppleAccountPhase::idle());
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_EQ(model->account(), kAda);
    service->answerRefresh(std::nullopt);
    rig.settle();
    EXPECT_EQ(model->account(), kAda);
}

TEST(AccountSectionKeyring, TheRealClientWithoutAStoredSessionShowsSignedOut) {
    if (!testsupport::useTestKeyring()) {
        if (testsupport::keyringRequired()) {
            FAIL() << "the keyring service is not up";
        }
        GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
    }
    struct Case {
        const char* name;
        std::optional<URL> endpoint;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases{
        // Nothing is asked of the network without a session: the keyring answers alone.
        {"an account service", URL::parse("https://accounts.example.org/account/v1"), std::nullopt},
        // A build without an account service says so.
        {"no account service", std::nullopt, unavailable()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Window window(640, 480);
        testsupport::TempDirectory folder{"orlune-account-section"};
        auto client = std::make_shared<AppleAccountClient>(
            c.endpoint,
            std::make_shared<SecretServiceCredentialStore>("dev.eriverizav.ori.credentials.test." +
                                                           Uuid::random().uuidString()),
            std::make_shared<JsonFileSettingsStore>(folder.path() / "settings.json"),
            std::make_shared<PrivateHTTPTransport>(), window.executor);
        auto model = std::make_shared<AppleAccountViewModel>(client);
        int phases = 0;
        const Subscription counting =
            model->observe(AppleAccountViewModel::Property::phase, [&phases] { ++phases; });
        auto* layout = new QVBoxLayout(&window.root);
        auto* section = new AccountSection(
            model, std::make_shared<UnavailableAppleAuthorizationProvider>(), &window.root);
        layout->addWidget(section);
        window.show();
        ASSERT_TRUE(testsupport::pollUntil(window.executor, [&] {
            QApplication::processEvents();
            // Checking, then its outcome.
            return phases >= 2 && !model->isBusy();
        }));
        section->updateNow();
        EXPECT_EQ(section->identityRow()->value()->text(), QStringLiteral("Not signed in"));
        EXPECT_EQ(section->activityRow(), nullptr);
        std::optional<std::string> error;
        if (section->errorLabel() != nullptr) {
            error = section->errorLabel()->text().toStdString();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_NE(section->signInUnavailable(), nullptr);
        delete section;
    }
}

} // namespace
} // namespace orlune::settingspanetest
