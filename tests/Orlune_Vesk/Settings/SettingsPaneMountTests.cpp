// The settings pane as the main window mounts it: over the real root model and workspace.

#include "OrluneFeatures/Account/UnavailableAppleAuthorizationProvider.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "Orlune_Vesk/Settings/AccountSection.hpp"
#include "Orlune_Vesk/Settings/ImageGenerationSection.hpp"
#include "Orlune_Vesk/Settings/SettingsPane.hpp"
#include "tests/Orlune_Vesk/MainWindow/WindowRig.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>

namespace orlune::windowtest {
namespace {

TEST(SettingsPaneMount, TheWindowsSettingsRowShowsThePaneOverTheWorkspacesSettings) {
    WindowRig rig;
    MainWindow& window = rig.open();
    window.selectPane(Pane::settings);
    rig.settle();
    auto* pane = qobject_cast<SettingsPane*>(window.paneView());
    ASSERT_NE(pane, nullptr);
    // The window as a person sees it, for looking at.
    const QPixmap shot = window.grab();
    const QString folder =
        QStringLiteral(ORLUNE_BINARY_DIR "/settings-pane/%1x/light").arg(shot.devicePixelRatio());
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/in-window.png"));
    EXPECT_NE(
        pane->landingContent()->findChild<SettingsDestinationRow*>("mac.settings.group.privacy"),
        nullptr);
    // The account is listed; its page says why this desktop cannot sign in with Apple.
    auto* account =
        pane->landingContent()->findChild<SettingsDestinationRow*>("mac.settings.group.account");
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->summary(), QStringLiteral("Not signed in"));
    pane->open(SettingsDestination::account);
    rig.settle();
    auto* section = pane->pageContent()->findChild<AccountSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->identityRow()->value()->text(), QStringLiteral("Not signed in"));
    EXPECT_EQ(section->signInButton(), nullptr);
    ASSERT_NE(section->signInUnavailable(), nullptr);
    EXPECT_EQ(section->signInUnavailable()->text().toStdString(),
              UnavailableAppleAuthorizationProvider::kReason);
    // So is the image section on the Polish & Style page.
    pane->open(SettingsDestination::polishing);
    rig.settle();
    EXPECT_NE(pane->pageContent()->findChild<ImageGenerationSection*>(), nullptr);
    // A choice on a page reaches the workspace's settings model.
    pane->open(SettingsDestination::library);
    rig.settle();
    const bool before = rig.model->settings().autoTitle();
    pane->pageContent()->findChild<SettingsSwitch*>("mac.settings.autoTitle")->click();
    rig.settle();
    EXPECT_EQ(rig.model->settings().autoTitle(), !before);
    pane->open(SettingsDestination::privacy);
    rig.settle();
    EXPECT_EQ(pane->pageContent()
                  ->findChild<SettingsValueRow*>("mac.settings.savedAudio")
                  ->value()
                  ->text(),
              QStringLiteral("None"));
}

TEST(SettingsPaneMount, TheRecorderInTheWindowReleasesTheShortcutsGrabWhileItListens) {
    WindowRig rig;
    MainWindow& window = rig.open();
    window.selectPane(Pane::settings);
    rig.settle();
    auto* pane = qobject_cast<SettingsPane*>(window.paneView());
    ASSERT_NE(pane, nullptr);
    rig.model->settings().globalHotkey().setEnabled(true);
    pane->open(SettingsDestination::shortcut);
    rig.settle();
    ASSERT_NE(pane->recorder(), nullptr);
    pane->recorder()->start([](const RecordingShortcut&) { return HotKeyRecorder::Refusal{}; });
    EXPECT_EQ(rig.shortcutPauses, 1) << "pressing the current shortcut would start a take";
    pane->recorder()->stop();
    EXPECT_EQ(rig.shortcutResumes, 1) << "a cancelled capture leaves no shortcut";
}

} // namespace
} // namespace orlune::windowtest
