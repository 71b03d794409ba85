#pragma once

#include "Core/Async/Subscription.hpp"
#include "Core/Services/ImageGenerating.hpp"
#include "OrluneFeatures/Reshape/TransformEngine.hpp"

#include <functional>
#include <memory>
#include <string>

namespace orlune {

// What the settings model and the reshape runner read of the image generation settings. Main
// thread.
class ImageGenerationSettingsReading {
public:
    virtual ~ImageGenerationSettingsReading() = default;

    virtual bool enabled() const = 0;
    // "Off", the configuration's problem, "Checking saved key…", "On — ready" or
    // "On — needs API key".
    virtual std::string statusSummary() const = 0;
    // Calls `observer` after any change of what the members of this interface answer.
    virtual Subscription observeChanges(std::function<void()> observer) const = 0;

    // The image engine of the current settings: ready with a generator that reads the key on
    // each request, or needsImageProvider with what to set up ("Turn on Images for diagrams
    // in Settings > Polish & Style.", the configuration's problem, or the missing key).
    virtual TransformEngine<std::shared_ptr<ImageGenerating>> makeGenerator() const = 0;
};

} // namespace orlune
