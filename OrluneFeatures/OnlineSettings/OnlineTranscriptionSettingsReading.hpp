#pragma once

#include "Core/Async/Subscription.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "Core/Transcription/OnlineTranscriptionProvider.hpp"

#include <functional>
#include <memory>
#include <string>

namespace orlune {

// What the settings model reads of the online transcription settings. Main thread, except
// apiKey, which any task may await.
class OnlineTranscriptionSettingsReading {
public:
    virtual ~OnlineTranscriptionSettingsReading() = default;

    virtual OnlineTranscriptionProvider provider() const = 0;
    virtual OnlineTranscriptionConfiguration configuration() const = 0;
    // A key is saved for the current configuration.
    virtual bool apiKeyConfigured() const = 0;
    // The one-line status ("Add an API key", "Connected · silent audio accepted", ...).
    virtual std::string connectionStatusText() const = 0;
    // The saved key of `configuration`, read from the secret store each time. Throws when the
    // configuration has no credential account or no key is saved.
    virtual Task<std::string> apiKey(OnlineTranscriptionConfiguration configuration) const = 0;
    // The transport the online transcription sends its requests through.
    virtual std::shared_ptr<HTTPTransport> httpTransport() const = 0;
    // Calls `observer` after any change of what the members above answer.
    virtual Subscription observeChanges(std::function<void()> observer) const = 0;
};

} // namespace orlune
