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
#include <utility>
#include <vector>

namespace orlune {

class CurlMultiLoop;

// The HTTP transport of the online features, over libcurl's multi interface on one network
// thread of its own. It keeps no cookies, credentials or cached responses, speaks only http and
// https, and never follows a redirect: the 3xx itself is the response. A key (an
// authorization or key header, or a key in the query) goes over plain http only to a loopback
// or private-range peer. Thread-safe: any number of requests from any tasks at once.
class PrivateHTTPTransport final : public HTTPTransport {
public:
    using Body = std::vector<std::uint8_t>;

    // What the transport is built with; the transport keeps its own copy.
    struct Configuration {
        // The longest wait, in seconds, for the connection or for more data when a request sets
        // no time-out of its own.
        double timeoutIntervalForRequest = 60.0;
        // Bodies beyond this many bytes are cut off while they arrive and fail with
        // dataLengthExceedsMaximum.
        std::size_t maximumResponseBytes = 256u * 1024u * 1024u;
        // Which resolved peer addresses may receive a key over plain http: loopback and
        // private-range ones.
        std::function<bool(std::string_view address)> allowsPlainHTTPKeyTo =
            &OnlineEndpoint::isLocalNetworkHost;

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
    // connect, connection lost, TLS, too large, ...), adding no retry. Cancelling the task
    // aborts the transfer and throws Cancelled. The transport must outlive the returned task.
    Task<Result> data(URLRequest request) override;

private:
    static Task<Result> send(std::shared_ptr<CurlMultiLoop> loop, Configuration configuration,
                             URLRequest request);

    Configuration configuration_;
    std::shared_ptr<CurlMultiLoop> loop_;
};

} // namespace orlune
