#pragma once

#include "Core/Engines/SpeechEngineKind.hpp"
#include "Core/Records/LibraryLayout.hpp"
#include "Core/Shortcut/RecordingShortcut.hpp"
#include "Core/Shortcut/RecordingTriggerMode.hpp"

#include <array>
#include <string>
#include <string_view>

namespace orlune {

// The value each preference takes while its key holds nothing (PreferenceKeys names the keys).
struct PreferenceDefaults {
    PreferenceDefaults() = delete;

    static constexpr SpeechEngineKind speechEngine = SpeechEngineKind::nemotron;
    static constexpr std::string_view locale = "en-US";
    static constexpr bool systemModelCleanup = true;
    static constexpr bool autoOpenNote = true;
    static constexpr bool autoTitle = true;
    static constexpr LibraryLayout libraryLayout = LibraryLayout::list;
    static constexpr bool haptics = false;
    static constexpr bool saveAudio = true;
    static constexpr bool captureAlerts = true;

    static constexpr bool hotkeyEnabled = true;
    static constexpr RecordingTriggerMode hotkeyMode = RecordingTriggerMode::toggle;

    static constexpr bool onlineCleanupEnabled = false;
    static constexpr bool imagesEnabled = false;
    static constexpr std::string_view azureAPIVersion = "2025-04-01-preview";
    static constexpr std::string_view azureDeployment = "gpt-5";

    // The locales offered for transcription, in the order shown.
    static constexpr std::array<std::string_view, 5> supportedLocales = {"en-US", "en-GB", "es-ES",
                                                                         "fr-FR", "de-DE"};

    // Control-Shift-Space (RecordingShortcut::defaultShortcut()).
    static const RecordingShortcut& shortcut();
    // The catalogue's default on-device rewrite model.
    static const std::string& rewriteModel();
};

} // namespace orlune
