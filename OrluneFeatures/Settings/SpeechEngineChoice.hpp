#pragma once

#include "Core/Engines/SpeechEngineKind.hpp"
#include "Core/Services/SettingsStore.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// Which speech engine the stored settings select. The settings model and the workspace's takes
// both start from it here, and both then go to the engine that serves it on this machine (the
// engine factory's fallbacks), so they never disagree. Pure; never fails.
struct SpeechEngineChoice {
    SpeechEngineChoice() = delete;

    // The engine named by a stored text, compared exactly; absent or unknown text gives
    // nemotron.
    static SpeechEngineKind storedEngine(const std::optional<std::string>& text);
    // `engine` when it serves `locale`, else the system speech engine (which serves any).
    static SpeechEngineKind forLocale(SpeechEngineKind engine, std::string_view locale);
    // The stored locale as it stands (not checked against the offered ones), else "en-US".
    static std::string storedLocale(const SettingsStore& settings);
    // forLocale(storedEngine(the stored engine), storedLocale(settings)). Reads, never writes:
    // a replaced engine stays stored until the user picks one.
    static SpeechEngineKind resolve(const SettingsStore& settings);
};

} // namespace orlune
