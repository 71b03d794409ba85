/*
 * Sends a request and repeats it while the outcome counts as temporary, handing back the last
 * outcome instead of throwing it. Each pass captures an answer or an exception, decides on a
 * retry, waits, then checks for cancellation before going round again.
 */
#include "Cleanup/ChatCompletions/AzureRequestSender.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Net/NetworkFailureClassifier.hpp"

namespace orlune {

Task<AzureRequestSender::Outcome> AzureRequestSender::send(URLRequest request) const {
    return run(transport, retryPolicy, std::move(request));
}

Task<AzureRequestSender::Outcome> AzureRequestSender::run(std::shared_ptr<HTTPTransport> transport,
                                                          RetryPolicy retryPolicy,
                                                          URLRequest request) {
    for (int attempt = 1;; ++attempt) {
        Outcome outcome;
        try {
            // Passed without a move, as a later attempt needs the same request.
            outcome.result = co_await transport->data(request);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        const bool attemptsLeft = attempt < retryPolicy.maxAttempts;
        const bool retry =
            attemptsLeft &&
            (outcome.result ? outcome.result->response.statusCode == 429
                            : NetworkFailureClassifier::isTransientNetworkFailure(outcome.failure));
        if (!retry) {
            co_return outcome;
        }
        // The argument is the number of the attempt about to be made: with maxAttempts 3, failures
        // of attempts 1 and 2 wait for retryDelay(2) and retryDelay(3), and the third outcome is
        // final.
        const Duration wait = retryPolicy.retryDelay(attempt + 1);
        try {
            co_await sleepFor(wait);
        } catch (const Cancelled&) {
            // Not a failure of its own: the test below decides.
        }
        if (isCancelled()) {
            co_return outcome;
        }
    }
}

} // namespace orlune
