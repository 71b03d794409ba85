#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "OrluneFeatures/OnlineSettings/ConnectionTestFlight.hpp"
#include "OrluneFeatures/OnlineSettings/TranscriptionCredentialVault.hpp"
#include "OrluneSpeech/Online/TranscriptionAPIConnectionTest.hpp"

#include <memory>

namespace orlune {

// Runs one connection test of an online transcription configuration at a time (one second of
// generated silence with the stored key) under the configuration's own time-out, and publishes
// its state and outcome. reset() makes a running test's outcome stale, even when a new test has
// started since. Main thread only; make it with std::make_shared. Its test task holds only
// values and is cancelled when the controller goes, or when the caller of test() is cancelled.
class TranscriptionConnectionController final
    : public ConnectionTestFlight<TranscriptionAPIConnectionTest::Result>,
      public std::enable_shared_from_this<TranscriptionConnectionController> {
public:
    TranscriptionConnectionController() = default;

    // Returns at once while testing or when the caller is already cancelled. An invalid
    // configuration fails with its validation message; nothing is sent. Never throws.
    Task<void> test(OnlineTranscriptionConfiguration configuration,
                    std::shared_ptr<TranscriptionCredentialVault> vault,
                    std::shared_ptr<HTTPTransport> transport);
};

} // namespace orlune
