#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Net/RetryPolicy.hpp"
#include "Core/Net/URLRequest.hpp"
#include "Core/Services/HTTPTransport.hpp"

#include <exception>
#include <memory>
#include <optional>

namespace orlune {

// Sends one chat-completion request with the retries both chat generators use: HTTP 429 and
// transient network failures are sent again while attempts remain, after the policy's wait
// (0.3 s, then 0.6 s with the polishing policy); any other answer or failure is final. A value.
struct AzureRequestSender {
    std::shared_ptr<HTTPTransport> transport;
    RetryPolicy retryPolicy;

    // Exactly one of the two: the last attempt's answer, or its failure.
    struct Outcome {
        std::optional<HTTPTransport::Result> result;
        std::exception_ptr failure;
    };

    // Never throws. Each call starts again at attempt 1. A task cancelled during a wait gets the
    // last outcome back at once instead of another attempt; the caller decides what cancellation
    // means. The waits run on the task's executor clock (virtual under ManualExecutor).
    Task<Outcome> send(URLRequest request) const;

private:
    static Task<Outcome> run(std::shared_ptr<HTTPTransport> transport, RetryPolicy retryPolicy,
                             URLRequest request);
};

} // namespace orlune
