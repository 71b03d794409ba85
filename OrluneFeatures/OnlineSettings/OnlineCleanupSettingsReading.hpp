#pragma once

#include "Core/Async/Subscription.hpp"
#include "Core/Transcription/PolishingMode.hpp"

#include <functional>
#include <string>

namespace orlune {

// What the settings model reads of the online polishing settings. Main thread.
class OnlineCleanupSettingsReading {
public:
    virtual ~OnlineCleanupSettingsReading() = default;

    virtual PolishingMode mode() const = 0;
    // The chosen polishing provider's display name ("Anthropic", "llama.cpp", ...).
    virtual std::string providerDisplayName() const = 0;
    // Mode online, a valid configuration, and a saved key or a local provider that needs none.
    virtual bool isReady() const = 0;
    // Calls `observer` after any change of what the three members above answer.
    virtual Subscription observeChanges(std::function<void()> observer) const = 0;
};

} // namespace orlune
