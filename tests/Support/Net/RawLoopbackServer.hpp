#pragma once

#include "Core/Base/FileDescriptor.hpp"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace orlune::testsupport {

// A TCP server on 127.0.0.1 at a free port that answers with whatever bytes a test writes, for
// replies no HTTP library would send (broken status lines, endless trailers). It serves one
// connection at a time on its own thread, from construction to destruction.
class RawLoopbackServer {
public:
    // The accepted connection a responder writes to.
    class Connection {
    public:
        // Writes all of `bytes`; false once the client has gone or the server is stopping.
        bool write(std::string_view bytes);
        // How many bytes this connection has written so far.
        std::size_t written() const { return written_; }

    private:
        friend class RawLoopbackServer;
        Connection(int fd, const std::atomic<bool>& stopping)
            : fd_(fd)
            , stopping_(stopping) {}
        int fd_;
        const std::atomic<bool>& stopping_;
        std::size_t written_ = 0;
    };

    // Runs on the server's thread once per connection, after the request head (through its
    // blank line) has been read; the connection is closed when it returns.
    using Responder = std::function<void(std::string_view requestHead, Connection&)>;

    explicit RawLoopbackServer(Responder responder);
    // Stops writing to a client that is still connected, then joins the thread.
    ~RawLoopbackServer();
    RawLoopbackServer(const RawLoopbackServer&) = delete;
    RawLoopbackServer& operator=(const RawLoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path) const;
    // How many requests have reached the server.
    int requests() const { return requests_.load(); }
    // How many connections have been answered (their responder returned), and how many bytes
    // the latest of them wrote.
    int answered() const { return answered_.load(); }
    std::size_t lastWritten() const { return lastWritten_.load(); }

private:
    void serve();
    void answer(FileDescriptor client);

    Responder responder_;
    FileDescriptor listener_;
    FileDescriptor wake_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::atomic<std::size_t> lastWritten_{0};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

} // namespace orlune::testsupport
