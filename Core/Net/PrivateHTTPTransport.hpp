#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Net/HTTPURLResponse.hpp"
#include "Core/Net/OnlineEndpoint.hpp"
#include "Core/Net/URLRequest.hpp"
#include "Core/Services/HTTPTransport.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orlune {

class CurlMultiLoop;

// The HTTP transport of the online features, over libcurl's multi interface on one network
// thread of its own. It keeps no cookies, credentials or cached responses, speaks only http and
// https, refuses a user name or password in the URL, and never follows a redirect: the 3xx
// itself is the response. A key (a header or query parameter whose name mentions a credential)
// goes over plain http only to a loopback or private-range peer, and so does a request body (the
// user's text or audio). Thread-safe: any number of requests from any tasks at once.
class PrivateHTTPTransport final : public HTTPTransport {
public:
    using Body = std::vector<std::uint8_t>;

    // What the transport is built with; the transport keeps its own copy.
    struct Configuration {
        // The longest wait, in seconds, for the connection or for more data when a request sets
        // no time-out of its own. Waits beyond CurlTransfer::longestTimeoutSeconds (infinity
        // too) are clamped to it.
        double timeoutIntervalForRequest = 60.0;
        // Bodies beyond this many bytes are cut off while they arrive and fail with
        // dataLengthExceedsMaximum; the body's buffer never grows past it.
        std::size_t maximumResponseBytes = 256u * 1024u * 1024u;
        // Which resolved peer addresses may receive a key over plain http: loopback and
        // private-range ones.
        std::function<bool(std::string_view address)> allowsPlainHTTPKeyTo =
            &OnlineEndpoint::isLocalNetworkHost;
        // Tests only: a PEM certificate that is then the one authority trusted for https, in
        // place of the system's, so that a TLS server on 127.0.0.1 with a certificate made at
        // run time can be reached. Peer and host name are still verified. It is honoured only
        // for an IP loopback literal: with it set, https to any other host is refused, so a
        // transport carrying it reaches no real service. The application never sets it (no
        // setting, file or environment variable leads here).
        std::optional<std::string> loopbackCertificateAuthorityPEM;

        static Configuration ephemeral() { return Configuration{}; }
    };

    explicit PrivateHTTPTransport(Configuration configuration = Configuration::ephemeral());
    // Cancels the outstanding requests (they fail with URLError cancelled) and stops the network
    // thread.
    ~PrivateHTTPTransport();
    PrivateHTTPTransport(const PrivateHTTPTransport&) = delete;
    PrivateHTTPTransport& operator=(const PrivateHTTPTransport&) = delete;

    const Configuration& configuration() const { return configuration_; }

    // Sends `request` and returns the body and the response, whatever its status. Resumes on
    // the awaiting task's executor. Fails with URLError (time-out, host not found, cannot
    // connect, connection lost, TLS, too large, a reply that is not HTTP or whose header
    // section passes CurlTransfer::maximumHeaderBytes, ...), adding no retry; an exception
    // thrown while the transfer runs (out of memory, or from allowsPlainHTTPKeyTo) ends it and
    // reaches the caller as it is. Cancelling the task aborts the transfer and throws
    // Cancelled. The task holds the network thread itself, so it may outlive the transport:
    // a transfer still running or started after the transport is gone fails as cancelled.
    Task<Result> data(URLRequest request) override;

private:
    static Task<Result> send(std::shared_ptr<CurlMultiLoop> loop, Configuration configuration,
                             URLRequest request);

    Configuration configuration_;
    std::shared_ptr<CurlMultiLoop> loop_;
};

} // namespace orlune
