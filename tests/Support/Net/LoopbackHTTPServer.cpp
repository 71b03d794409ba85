/*
 * Runs an httplib server on a loopback port for the lifetime of the object. The constructor picks
 * plain or TLS, lets the caller add routes, binds, and only then starts the listening thread; the
 * destructor stops the server and joins it. Whether certificate_ is set is what later tells https
 * from http.
 */
#include "tests/Support/Net/LoopbackHTTPServer.hpp"

#include <chrono>
#include <stdexcept>

namespace orlune::testsupport {

LoopbackHTTPServer::LoopbackHTTPServer(const std::function<void(httplib::Server&)>& routes,
                                       Options options) {
    if (options.scheme == Scheme::https) {
        certificate_.emplace();
        auto tls =
            std::make_unique<httplib::SSLServer>(certificate_->certificate(), certificate_->key());
        if (!tls->is_valid()) {
            throw std::runtime_error("the TLS loopback server could not load its certificate");
        }
        server_ = std::move(tls);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // Routes go in before the thread starts, so the first request finds them and no handler is
    // added while requests are served.
    routes(*server_);
    port_ = server_->bind_to_any_port("127.0.0.1");
    // Failures are thrown while thread_ is still empty; unwinding past a joinable thread would
    // terminate the process.
    if (port_ <= 0) {
        throw std::runtime_error("could not bind a loopback port");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackHTTPServer::~LoopbackHTTPServer() {
    // stop() makes listen_after_bind() return; joining first would wait forever.
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string LoopbackHTTPServer::url(std::string_view path) const {
    const char* scheme = certificate_ ? "https" : "http";
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

PrivateHTTPTransport::Configuration
LoopbackHTTPServer::trustingConfiguration(PrivateHTTPTransport::Configuration base) const {
    if (!certificate_) {
        throw std::logic_error("a plain-http loopback server has no certificate");
    }
    base.loopbackCertificateAuthorityPEM = certificate_->pem();
    return base;
}

} // namespace orlune::testsupport
