#include "Core/KeyboardVoice/KeyboardVoiceError.hpp"

#include <array>

namespace orlune {

namespace {

struct CaseText {
    std::string_view name;
    const char* text;
};

constexpr const char* kEnded = "The voice session ended. Open Orlune Vesk to start another.";
constexpr const char* kUnreadable = "The shared voice session couldn't be read.";
constexpr const char* kHandled = "That voice action was already handled.";

// In the order of Kind.
constexpr std::array<CaseText, 13> kCases{{
    {"appGroupUnavailable",
     "Shared keyboard access is unavailable. Open Orlune Vesk to set it up."},
    {"storageUnavailable",
     "Couldn't access the shared voice session. Open Orlune Vesk and try again."},
    {"corruptData", kUnreadable},
    {"unsupportedVersion", kUnreadable},
    {"unavailable", kEnded},
    {"staleSession", kEnded},
    {"pendingCommand", "The previous voice action is still being handled."},
    {"duplicateCommand", kHandled},
    {"duplicateRequest", kHandled},
    {"wrongRequest", "That take is no longer active."},
    {"invalidTransition", "That voice action isn't available right now."},
    {"invalidValue", "The voice session received an invalid value."},
    {"sessionCapacityReached", "Open Orlune Vesk to start a new voice session."},
}};

} // namespace

std::string_view KeyboardVoiceError::caseName() const {
    return kCases[static_cast<std::size_t>(kind_)].name;
}

std::string_view KeyboardVoiceError::description() const {
    return kCases[static_cast<std::size_t>(kind_)].text;
}

const char* KeyboardVoiceError::what() const noexcept {
    return kCases[static_cast<std::size_t>(kind_)].text;
}

} // namespace orlune
