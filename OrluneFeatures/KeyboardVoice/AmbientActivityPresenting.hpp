#pragma once

#include "Core/Errors/LocalizedError.hpp"
#include "Core/KeyboardVoice/AmbientVoiceStatus.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orlune {

// Shows, updates and ends the ambient voice status outside the keyboard (the host's live
// status surface). Reference-only.
class AmbientActivityPresenting {
public:
    virtual ~AmbientActivityPresenting() = default;
    // Shows a new status surface; throws AmbientActivityError::unavailable when the desktop
    // does not allow one.
    virtual void start(const AmbientVoiceStatus& status) = 0;
    virtual void update(const AmbientVoiceStatus& status) = 0;
    virtual void end() = 0;
};

// The presenter could not show the status.
class AmbientActivityError : public std::exception, public LocalizedError {
public:
    static AmbientActivityError unavailable() { return AmbientActivityError(); }
    std::optional<std::string> errorDescription() const override { return std::string(what()); }
    const char* what() const noexcept override {
        return "The live status is off for Orlune. Turn it on in the system settings, or open "
               "Orlune to start voice.";
    }
};

} // namespace orlune
