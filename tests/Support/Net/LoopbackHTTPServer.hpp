#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace orlune::testing {

// A cpp-httplib server on 127.0.0.1 at a free port, serving on its own thread from
// construction to destruction. Register routes in the constructor's callback; they run on the
// server's worker threads.
class LoopbackHTTPServer {
public:
    explicit LoopbackHTTPServer(const std::function<void(httplib::Server&)>& routes);
    ~LoopbackHTTPServer();
    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path) const;

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

} // namespace orlune::testing
