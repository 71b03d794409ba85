// The settings pane as the main window mounts it: over the real root model and workspace.

#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "Orlune_Vesk/Settings/AccountSection.hpp"
#include "Orlune_Vesk/Settings/CleanupTransparencySheet.hpp"
#include "Orlune_Vesk/Settings/ImageGenerationSection.hpp"
#include "Orlune_Vesk/Settings/SettingsPaneView.hpp"
#include "Orlune_Vesk/Settings/SettingsRowKit.hpp"
#include "tests/Orlune_Vesk/MainWindow/WindowRig.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QPointer>

namespace orlune::windowtest {
namespace {

TEST(SettingsPaneMount, TheWindowsSettingsRowShowsThePaneOverTheWorkspacesSettings) {
    WindowRig rig;
    MainWindowView& window = rig.open();
    window.selectPane(Pane::settings);
    rig.settle();
    auto* pane = qobject_cast<SettingsPaneView*>(window.paneView());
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
    // This desktop cannot sign in: the landing has no account destination, and nothing leads
    // to a page that would only say so.
    EXPECT_EQ(
        pane->landingContent()->findChild<SettingsDestinationRow*>("mac.settings.group.account"),
        nullptr);
    pane->open(SettingsDestination::account);
    rig.settle();
    EXPECT_EQ(pane->pageContent()->findChild<AccountSection*>(), nullptr);
    // The image section is on the Polish & Style page.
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
    MainWindowView& window = rig.open();
    window.selectPane(Pane::settings);
    rig.settle();
    auto* pane = qobject_cast<SettingsPaneView*>(window.paneView());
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

TEST(SettingsPaneMount, TheCleanupSheetBelongsToThePaneAndGoesWithIt) {
    WindowRig rig;
    MainWindowView& window = rig.open();
    window.selectPane(Pane::settings);
    rig.settle();
    auto* pane = qobject_cast<SettingsPaneView*>(window.paneView());
    ASSERT_NE(pane, nullptr);
    pane->open(SettingsDestination::polishing);
    rig.settle();
    auto* info = pane->pageContent()->findChild<SettingsPushButton*>("mac.settings.cleanupInfo");
    ASSERT_NE(info, nullptr);
    info->click();
    rig.settle();
    const QPointer<CleanupTransparencySheet> sheet = pane->findChild<CleanupTransparencySheet*>();
    ASSERT_FALSE(sheet.isNull()) << "the sheet is the pane's, not whatever window was active";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // Another pane: the sheet does not stay modal over it.
    window.selectPane(Pane::history);
    rig.settle();
    EXPECT_TRUE(sheet.isNull());
}

} // namespace
} // namespace orlune::windowtest
