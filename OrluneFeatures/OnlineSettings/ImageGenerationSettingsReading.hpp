#pragma once

#include "Core/Async/Subscription.hpp"

#include <functional>
#include <string>

namespace orlune {

// What the settings model reads of the image generation settings. Main thread.
class ImageGenerationSettingsReading {
public:
    virtual ~ImageGenerationSettingsReading() = default;

    virtual bool enabled() const = 0;
    // "Off", the configuration's problem, "Checking saved key…", "On — ready" or
    // "On — needs API key".
    virtual std::string statusSummary() const = 0;
    // Calls `observer` after any change of what the two members above answer.
    virtual Subscription observeChanges(std::function<void()> observer) const = 0;
};

} // namespace orlune
