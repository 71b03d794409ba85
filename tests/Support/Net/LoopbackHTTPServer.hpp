#pragma once

#include "Core/Net/PrivateHTTPTransport.hpp"
#include "tests/Support/Net/TestCertificate.hpp"

#include <httplib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace orlune::testsupport {

// A cpp-httplib server on 127.0.0.1 at a free port, serving on its own thread from
// construction to destruction. Register routes in the constructor's callback; they run on the
// server's worker threads. With https it speaks TLS with a certificate made for this server;
// transports reach it through trustingConfiguration().
class LoopbackHTTPServer {
public:
    enum class Scheme { http, https };
    struct Options {
        Scheme scheme = Scheme::http;
    };

    explicit LoopbackHTTPServer(const std::function<void(httplib::Server&)>& routes)
        : LoopbackHTTPServer(routes, Options{}) {}
    LoopbackHTTPServer(const std::function<void(httplib::Server&)>& routes, Options options);
    ~LoopbackHTTPServer();
    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" (or "https://…") followed by `path`.
    std::string url(std::string_view path) const;
    // `base` with this server's certificate as the one trusted authority. Throws
    // std::logic_error for a plain-http server.
    PrivateHTTPTransport::Configuration
    trustingConfiguration(PrivateHTTPTransport::Configuration base = {}) const;

private:
    std::optional<TestCertificate> certificate_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
};

} // namespace orlune::testsupport
