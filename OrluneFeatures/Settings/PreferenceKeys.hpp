#pragma once

#include <string>
#include <string_view>

namespace orlune {

// The settings keys: the stored form of every preference, so a key never changes once users
// have values under it. Keys built per provider, for the older polishing credentials or per
// account host are made by their owners.
struct PreferenceKeys {
    PreferenceKeys() = delete;

    // Dictation, library and device.
    static constexpr std::string_view speechEngine = "orlune.settings.speechEngine";
    static constexpr std::string_view locale = "orlune.settings.locale";
    static constexpr std::string_view systemModelCleanup = "orlune.settings.fmCleanup";
    static constexpr std::string_view autoOpenNote = "orlune.settings.autoOpenNote";
    static constexpr std::string_view autoTitle = "orlune.settings.autoTitle";
    static constexpr std::string_view libraryLayout = "orlune.settings.libraryLayout";
    static constexpr std::string_view defaultFolderID = "orlune.settings.defaultFolderID";
    static constexpr std::string_view haptics = "orlune.settings.haptics";
    static constexpr std::string_view saveAudio = "orlune.settings.saveAudio";
    static constexpr std::string_view rewriteModel = "orlune.settings.rewriteModel";
    static constexpr std::string_view audioInputDeviceID = "orlune.settings.audioInputDeviceID";
    static constexpr std::string_view captureAlerts = "orlune.settings.captureAlerts";

    // Global shortcut.
    static constexpr std::string_view hotkeyEnabled = "orlune.settings.hotkey.enabled";
    static constexpr std::string_view hotkeyMode = "orlune.settings.hotkey.mode";
    static constexpr std::string_view hotkeyShortcut = "orlune.settings.hotkey.shortcut";

    // Model downloads.
    static constexpr std::string_view consentedModelDownloads =
        "orlune.settings.consentedModelDownloads";
    // Where the Moonshine speech library is (the file, or a folder holding libmoonshine.so);
    // unset, the system's library path is searched.
    static constexpr std::string_view moonshineLibraryPath = "orlune.settings.moonshineLibraryPath";
    // Where the on-device speech runtime is (libsherpa-onnx-c-api.so, or a folder holding it);
    // unset, the installed copy and then the build's are used.
    static constexpr std::string_view speechRuntimePath = "orlune.settings.speechRuntimePath";

    // Online polishing, with the older single-provider keys it migrates from.
    static constexpr std::string_view polishingMode = "orlune.settings.polishing.mode";
    static constexpr std::string_view onlineCleanupEnabled =
        "orlune.settings.onlineCleanup.enabled";
    static constexpr std::string_view polishingProvider = "orlune.settings.polishing.provider";
    static constexpr std::string_view onlineCleanupEndpoint =
        "orlune.settings.onlineCleanup.endpoint";
    static constexpr std::string_view onlineCleanupDeployment =
        "orlune.settings.onlineCleanup.deployment";
    static constexpr std::string_view onlineCleanupAPIVersion =
        "orlune.settings.onlineCleanup.apiVersion";
    // Not a settings value: the secret-store account name of the older Azure key.
    static constexpr std::string_view onlineCleanupAPIKey = "orlune.settings.onlineCleanup.apiKey";

    // Images.
    static constexpr std::string_view imagesEnabled = "orlune.settings.images.enabled";
    static constexpr std::string_view imagesProvider = "orlune.settings.images.provider";
    // "orlune.settings.images." + the image provider's raw value + ".profile".
    static std::string imageProfile(std::string_view providerRawValue);

    // Styles.
    static constexpr std::string_view styleActiveID = "orlune.style.activeID";
    static constexpr std::string_view styleCustomization = "orlune.style.customization";
    // Where an unreadable stored customization is kept aside before the next edit replaces it.
    static constexpr std::string_view styleCustomizationUnreadable =
        "orlune.style.customization.unreadable";
};

} // namespace orlune
