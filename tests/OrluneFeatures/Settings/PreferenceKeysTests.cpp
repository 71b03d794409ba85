// The keys are the stored form of every preference: a changed key silently loses what users
// have stored under it, so each is pinned here.
#include "OrluneFeatures/Settings/PreferenceDefaults.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace orlune {
namespace {

TEST(PreferenceKeysTests, EveryKeyHasItsStoredText) {
    const std::vector<std::pair<std::string_view, std::string_view>> table = {
        {PreferenceKeys::speechEngine, "orlune.settings.speechEngine"},
        {PreferenceKeys::locale, "orlune.settings.locale"},
        {PreferenceKeys::systemModelCleanup, "orlune.settings.fmCleanup"},
        {PreferenceKeys::autoOpenNote, "orlune.settings.autoOpenNote"},
        {PreferenceKeys::autoTitle, "orlune.settings.autoTitle"},
        {PreferenceKeys::libraryLayout, "orlune.settings.libraryLayout"},
        {PreferenceKeys::defaultFolderID, "orlune.settings.defaultFolderID"},
        {PreferenceKeys::haptics, "orlune.settings.haptics"},
        {PreferenceKeys::saveAudio, "orlune.settings.saveAudio"},
        {PreferenceKeys::rewriteModel, "orlune.settings.rewriteModel"},
        {PreferenceKeys::audioInputDeviceID, "orlune.settings.audioInputDeviceID"},
        {PreferenceKeys::captureAlerts, "orlune.settings.captureAlerts"},
        {PreferenceKeys::hotkeyEnabled, "orlune.settings.hotkey.enabled"},
        {PreferenceKeys::hotkeyMode, "orlune.settings.hotkey.mode"},
        {PreferenceKeys::hotkeyShortcut, "orlune.settings.hotkey.shortcut"},
        {PreferenceKeys::consentedModelDownloads, "orlune.settings.consentedModelDownloads"},
        {PreferenceKeys::moonshineLibraryPath, "orlune.settings.moonshineLibraryPath"},
        {PreferenceKeys::speechRuntimePath, "orlune.settings.speechRuntimePath"},
        {PreferenceKeys::polishingMode, "orlune.settings.polishing.mode"},
        {PreferenceKeys::onlineCleanupEnabled, "orlune.settings.onlineCleanup.enabled"},
        {PreferenceKeys::polishingProvider, "orlune.settings.polishing.provider"},
        {PreferenceKeys::onlineCleanupEndpoint, "orlune.settings.onlineCleanup.endpoint"},
        {PreferenceKeys::onlineCleanupDeployment, "orlune.settings.onlineCleanup.deployment"},
        {PreferenceKeys::onlineCleanupAPIVersion, "orlune.settings.onlineCleanup.apiVersion"},
        {PreferenceKeys::onlineCleanupAPIKey, "orlune.settings.onlineCleanup.apiKey"},
        {PreferenceKeys::imagesEnabled, "orlune.settings.images.enabled"},
        {PreferenceKeys::imagesProvider, "orlune.settings.images.provider"},
        {PreferenceKeys::styleActiveID, "orlune.style.activeID"},
        {PreferenceKeys::styleCustomization, "orlune.style.customization"},
    };
    std::set<std::string_view> distinct;
    for (const auto& [key, text] : table) {
        EXPECT_EQ(key, text);
        EXPECT_TRUE(distinct.insert(key).second) << key << " is used twice";
    }
    EXPECT_EQ(PreferenceKeys::imageProfile("googleImagen"),
              "orlune.settings.images.googleImagen.profile");
}

// The defaults the settings model does not show itself (those are in the empty-store tests).
TEST(PreferenceKeysTests, TheSharedDefaults) {
    EXPECT_EQ(PreferenceDefaults::azureAPIVersion, "2025-04-01-preview");
    EXPECT_EQ(PreferenceDefaults::azureDeployment, "gpt-5");
    EXPECT_EQ(std::vector<std::string_view>(PreferenceDefaults::supportedLocales.begin(),
                                            PreferenceDefaults::supportedLocales.end()),
              (std::vector<std::string_view>{"en-US", "en-GB", "es-ES", "fr-FR", "de-DE"}));
    const RecordingShortcut& shortcut = PreferenceDefaults::shortcut();
    EXPECT_EQ(shortcut.keyCode(), 49u);
    EXPECT_EQ(shortcut.modifiers(),
              (RecordingShortcut::Modifiers{RecordingShortcut::Modifier::control,
                                            RecordingShortcut::Modifier::shift}));
    EXPECT_EQ(shortcut.key(), "Space");
    EXPECT_EQ(PreferenceDefaults::rewriteModel(), "mlx-community/Qwen3-1.7B-4bit");
}

} // namespace
} // namespace orlune
