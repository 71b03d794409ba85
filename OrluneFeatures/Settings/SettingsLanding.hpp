#pragma once

#include "Core/Base/RawEnum.hpp"
#include "OrluneFeatures/Settings/SettingsDestination.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace orlune {

// Where the settings window opens: a page and, optionally, a row to scroll to. A value.
struct SettingsLanding {
    // The rows a landing scrolls to, by their identifiers.
    enum class Anchor { apiSpeech, apiSpeechTest, apiPolishing, apiPolishingTest, imagesTest };

    // What a launch fixture asks for that decides the landing; the workspace's launch fixture
    // fills it in.
    struct Request {
        // Whether the fixture has the flag, alone or with a value.
        std::function<bool(std::string_view flag)> contains;
        std::optional<SettingsDestination> settingsGroup;
        bool namesAccountState = false;
        bool namesPolishingProvider = false;
        bool namesSpeechProvider = false;
        bool namesTranscriptionConnection = false;
    };

    SettingsDestination destination;
    std::optional<Anchor> anchor;

    // The connection-test rows.
    static bool isTestRow(Anchor anchor);
    // The landing a launch fixture asks for, first rule that matches; none without
    // "captureStore".
    static std::optional<SettingsLanding> requested(const Request& request);

    bool operator==(const SettingsLanding&) const = default;
};

template <>
struct EnumTable<SettingsLanding::Anchor> {
    using E = SettingsLanding::Anchor;
    static constexpr std::array cases{
        std::pair{E::apiSpeech, std::string_view("api-speech")},
        std::pair{E::apiSpeechTest, std::string_view("api-speech-test")},
        std::pair{E::apiPolishing, std::string_view("api-polishing")},
        std::pair{E::apiPolishingTest, std::string_view("api-polishing-test")},
        std::pair{E::imagesTest, std::string_view("images-test")},
    };
};

} // namespace orlune
