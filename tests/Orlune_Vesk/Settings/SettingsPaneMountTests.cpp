// The settings pane as the main window mounts it: over the real root model and workspace.

#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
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
    EXPECT_EQ(
        pane->landingContent()->findChild<SettingsDestinationRow*>("mac.settings.group.account"),
        nullptr)
        << "no Sign in with Apple here";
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
