#pragma once

#include "Core/Engines/SpeechEngineKind.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The confirmation asked before a speech model is downloaded over a metered connection. A
// value; the settings page shows it as an alert while the settings model holds one.
struct MeteredDownloadPrompt {
    static constexpr std::string_view title = "Download over a metered connection?";
    static constexpr std::string_view confirmTitle = "Download now";

    SpeechEngineKind engine;
    // The engine's download size as shown; absent when the caller has none.
    std::optional<std::string> sizeText;

    // "<engine name> needs about <size>. You're on a metered connection, so this may count
    // against your data plan." ("several hundred megabytes" without a size).
    std::string message() const;

    bool operator==(const MeteredDownloadPrompt&) const = default;
};

} // namespace orlune
