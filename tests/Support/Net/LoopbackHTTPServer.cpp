#include "tests/Support/Net/LoopbackHTTPServer.hpp"

#include <chrono>
#include <stdexcept>

namespace orlune::testing {

LoopbackHTTPServer::LoopbackHTTPServer(const std::function<void(httplib::Server&)>& routes) {
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("could not bind a loopback port");
    }
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackHTTPServer::~LoopbackHTTPServer() {
    server_.stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string LoopbackHTTPServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

} // namespace orlune::testing
