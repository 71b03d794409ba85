/*
 * Checks the user-facing texts for HTTP statuses and for transport failures. The status function
 * returns its text directly, while the transport function returns another exception, which
 * mapped() rethrows to learn whether it is a PolishingAPIError or a cancellation. The last test
 * runs that mapping inside a cancelled coroutine, because the outcome depends on the state of the
 * current task as well as on the error passed in.
 */
#include "Cleanup/ChatCompletions/PolishingAPIError.hpp"
#include "Cleanup/ChatCompletions/ProviderErrorTexts.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Net/URLError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace orlune {
namespace {

using P = PolishingProvider;

TEST(PolishingHTTPStatusMessage, TextPerStatus) {
    struct Row {
        int status;
        P provider;
        const char* text;
    };
    // Several rows mark the edges of a group: 503 and 599 share the "unavailable" text, while 600
    // already falls through to the general one. Providers appear under their display names, such
    // as "Z.ai", and some texts name no provider at all.
    const Row rows[] = {
        {302, P::openAI,
         "The endpoint redirected the request. Enter its final address in Connection settings. "
         "(HTTP 302)"},
        {400, P::gemini,
         "Gemini rejected the request. Check the model and connection settings. (HTTP 400)"},
        {401, P::ollama, "Authentication failed. Check the API key and endpoint. (HTTP 401)"},
        {403, P::anthropic, "Authentication failed. Check the API key and endpoint. (HTTP 403)"},
        {404, P::custom, "The endpoint or model could not be found. (HTTP 404)"},
        {408, P::azureOpenAI, "Azure OpenAI took too long to respond. (HTTP 408)"},
        {429, P::zAI,
         "Z.ai is rate limited or has no quota. Check your account before trying again. (HTTP "
         "429)"},
        {503, P::anthropic, "Anthropic is unavailable right now. Try again shortly. (HTTP 503)"},
        {599, P::anthropic, "Anthropic is unavailable right now. Try again shortly. (HTTP 599)"},
        {600, P::anthropic, "Anthropic request failed. (HTTP 600)"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(polishingHTTPStatusMessage(row.status, row.provider), row.text);
    }
    // Statuses without a text of their own, including 100 from below the error range, get the
    // general text with the number appended.
    for (const int status : {402, 405, 413, 418, 422, 100}) {
        EXPECT_EQ(polishingHTTPStatusMessage(status, P::openAI),
                  "OpenAI request failed. (HTTP " + std::to_string(status) + ")");
    }
}

// The text a transport failure becomes, or "cancelled".
std::string mapped(const std::exception_ptr& error, P provider) {
    try {
        // Rethrowing is how the type held by an exception_ptr is found. A type not caught below
        // leaves this function and fails the test.
        std::rethrow_exception(polishingTransportError(error, provider));
    } catch (const Cancelled&) {
        return "cancelled";
    } catch (const PolishingAPIError& e) {
        // Checked here so that each failure mapped by any test must also have the right kind, not
        // only the right text.
        EXPECT_EQ(e.kind(), PolishingAPIError::Kind::requestFailed);
        return e.message();
    }
}

std::exception_ptr urlError(URLError::Code code) {
    return std::make_exception_ptr(URLError(code));
}

TEST(PolishingTransportError, TextPerFailure) {
    using C = URLError::Code;
    const std::string secure =
        "The server's secure connection could not be verified. Check its HTTPS configuration.";
    const std::string offline =
        "The connection is unavailable. Check your network and firewall settings.";
    EXPECT_EQ(mapped(urlError(C::timedOut), P::openAI),
              "The request timed out. Check the server and timeout setting.");
    EXPECT_EQ(mapped(urlError(C::notConnectedToInternet), P::openAI), offline);
    EXPECT_EQ(mapped(urlError(C::networkConnectionLost), P::openAI), offline);
    // Four different certificate and handshake codes share one text, so the user is pointed to the
    // server's HTTPS setup in each case.
    for (const auto code : {C::secureConnectionFailed, C::serverCertificateUntrusted,
                            C::serverCertificateHasBadDate, C::serverCertificateHasUnknownRoot}) {
        EXPECT_EQ(mapped(urlError(code), P::custom), secure);
    }
    EXPECT_EQ(mapped(urlError(C::cannotFindHost), P::ollama),
              "Ollama could not be reached. Check the endpoint and server.");
    EXPECT_EQ(mapped(urlError(C::cannotConnectToHost), P::llamaCPP),
              "llama.cpp could not be reached. Check the endpoint and server.");
    // An exception that is not a URLError at all gets the same text as a host that cannot be
    // reached.
    EXPECT_EQ(mapped(std::make_exception_ptr(std::runtime_error("boom")), P::gemini),
              "Gemini could not be reached. Check the endpoint and server.");
    // A cancellation can arrive as a URL error code or as Cancelled itself. Both must stay
    // cancellations and not turn into an error message.
    EXPECT_EQ(mapped(urlError(C::cancelled), P::openAI), "cancelled");
    EXPECT_EQ(mapped(std::make_exception_ptr(Cancelled()), P::openAI), "cancelled");
}

// Waits until it is cancelled, swallows that exception and carries on, so that mapped() runs while
// the current task is already cancelled. The error is taken by value and so lives in the coroutine
// across the suspension.
Task<std::string> mappedInCancelledTask(std::exception_ptr error) {
    try {
        co_await sleepFor(Duration::seconds(1));
    } catch (const Cancelled&) {
    }
    co_return mapped(error, P::openAI);
}

TEST(PolishingTransportError, ACancelledTaskEndsCancelledWhateverTheCode) {
    ManualExecutor executor;
    // Outside a cancelled task the timedOut code gives the timeout text, so "cancelled" can only
    // come from the task's state.
    Handle<std::string> text =
        spawn(executor, mappedInCancelledTask(urlError(URLError::Code::timedOut)));
    // Brings the task to its sleep before it is cancelled. The clock is never advanced, so it is
    // the cancellation that ends the sleep, not the passing second.
    executor.runUntilIdle();
    text.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(text.done());
    EXPECT_EQ(text.get(), "cancelled");
}

} // namespace
} // namespace orlune
