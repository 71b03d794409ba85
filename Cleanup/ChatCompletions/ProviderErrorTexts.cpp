/*
 * Translates failed requests into what the user reads. Failures without an HTTP answer go through
 * polishingTransportError, which sorts cancellations from real errors and returns an exception_ptr
 * for the caller to raise. Answers with a failing status go through polishingHTTPStatusMessage,
 * which picks a sentence by status code and provider name.
 */
#include "Cleanup/ChatCompletions/ProviderErrorTexts.hpp"

#include "Cleanup/ChatCompletions/PolishingAPIError.hpp"
#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Net/URLError.hpp"

namespace orlune {
namespace {

// Packs the error without throwing it, so the handlers below can simply return it.
std::exception_ptr failed(std::string message) {
    return std::make_exception_ptr(PolishingAPIError::requestFailed(std::move(message)));
}

} // namespace

std::exception_ptr polishingTransportError(const std::exception_ptr& error,
                                           PolishingProvider provider) {
    const std::string unreachable = std::string(displayName(provider)) +
                                    " could not be reached. Check the endpoint and server.";
    // Asked before the error is examined: a cancelled task can surface as a time-out or a lost
    // connection, and must still end as Cancelled and not as a failure message.
    if (isCancelled()) {
        return std::make_exception_ptr(Cancelled());
    }
    try {
        // Rethrowing is how the type behind an exception_ptr is found. The pointer must not be
        // null, since rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return std::make_exception_ptr(Cancelled());
    } catch (const URLError& e) {
        using Code = URLError::Code;
        switch (e.code()) {
        // The transport's own cancellation code counts as a cancellation even when the running
        // task is not marked cancelled.
        case Code::cancelled:
            return std::make_exception_ptr(Cancelled());
        case Code::timedOut:
            return failed("The request timed out. Check the server and timeout setting.");
        case Code::notConnectedToInternet:
        case Code::networkConnectionLost:
            // This desktop has no local-network permission to grant; a firewall stands there.
            return failed("The connection is unavailable. Check your network and firewall "
                          "settings.");
        case Code::secureConnectionRequired:
            // A plain-http endpoint whose host resolved outside the machine and private ranges.
            return failed(std::string(PolishingAPIConfiguration::insecureConnectionWarning));
        case Code::secureConnectionFailed:
        case Code::serverCertificateUntrusted:
        case Code::serverCertificateHasBadDate:
        // What this transport reports for a certificate of an unknown authority, which is an
        // untrusted certificate in the terms above.
        case Code::serverCertificateHasUnknownRoot:
            return failed("The server's secure connection could not be verified. Check its HTTPS "
                          "configuration.");
        default:
            return failed(unreachable);
        }
    } catch (...) {
        // Exceptions of a type other than Cancelled and URLError get the general text, so their
        // own wording never reaches the user.
        return failed(unreachable);
    }
}

// The branches name single codes and two ranges; what matches none of them, such as 402 or 409,
// gets the general "request failed" sentence. A 503 gives the provider's name followed by " is
// unavailable right now. Try again shortly. (HTTP 503)".
std::string polishingHTTPStatusMessage(int status, PolishingProvider provider) {
    const std::string name(displayName(provider));
    std::string text;
    if (status >= 300 && status <= 399) {
        text = "The endpoint redirected the request. Enter its final address in Connection "
               "settings.";
    } else if (status == 400) {
        text = name + " rejected the request. Check the model and connection settings.";
    } else if (status == 401 || status == 403) {
        text = "Authentication failed. Check the API key and endpoint.";
    } else if (status == 404) {
        text = "The endpoint or model could not be found.";
    } else if (status == 408) {
        text = name + " took too long to respond.";
    } else if (status == 429) {
        text = name + " is rate limited or has no quota. Check your account before trying again.";
    } else if (status >= 500 && status <= 599) {
        text = name + " is unavailable right now. Try again shortly.";
    } else {
        text = name + " request failed.";
    }
    return text + " (HTTP " + std::to_string(status) + ")";
}

} // namespace orlune
