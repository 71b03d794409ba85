#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "OrluneFeatures/OnlineSettings/TranscriptionCredentialVault.hpp"
#include "OrluneSpeech/Online/TranscriptionAPIConnectionTest.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace orlune {

// Runs one connection test of an online transcription configuration at a time (one second of
// generated silence with the stored key) under the configuration's own time-out, and publishes
// its state and outcome. reset() makes a running test's outcome stale, even when a new test has
// started since. Main thread only; make it with std::make_shared. Its test task holds only
// values and is cancelled when the controller goes, or when the caller of test() is cancelled.
class TranscriptionConnectionController
    : public std::enable_shared_from_this<TranscriptionConnectionController> {
public:
    using Result = TranscriptionAPIConnectionTest::Result;
    enum class Property { result, isTesting };

    static constexpr std::string_view timedOutMessage =
        "The connection test timed out. Check the server and model.";

    TranscriptionConnectionController() = default;
    ~TranscriptionConnectionController();
    TranscriptionConnectionController(const TranscriptionConnectionController&) = delete;
    TranscriptionConnectionController& operator=(const TranscriptionConnectionController&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    const std::optional<Result>& result() const { return result_; }
    bool isTesting() const { return isTesting_; }

    // Cancels a running test and clears the state.
    void reset();
    // Returns at once while testing or when the caller is already cancelled. An invalid
    // configuration fails with its validation message; nothing is sent. Never throws.
    Task<void> test(OnlineTranscriptionConfiguration configuration,
                    std::shared_ptr<TranscriptionCredentialVault> vault,
                    std::shared_ptr<HTTPTransport> transport);

private:
    static Task<void> runTest(std::weak_ptr<TranscriptionConnectionController> weak,
                              OnlineTranscriptionConfiguration configuration,
                              std::shared_ptr<TranscriptionCredentialVault> vault,
                              std::shared_ptr<HTTPTransport> transport);
    void setResult(std::optional<Result> result);
    void setTesting(bool testing);

    std::optional<Result> result_;
    bool isTesting_ = false;
    int revision_ = 0;
    std::optional<Handle<void>> task_;
    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
