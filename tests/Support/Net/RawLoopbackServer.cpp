/*
 * Accepts one client at a time on a loopback socket, reads the request head and lets the responder
 * write raw bytes back. Blocking waits stay interruptible: serve() polls an eventfd beside the
 * listener, while reads and writes go through waitFor, which rechecks stopping_ between slices.
 * The destructor uses both before it joins the thread.
 */
#include "tests/Support/Net/RawLoopbackServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace orlune::testsupport {
namespace {

constexpr int kSliceMs = 50;

// Waits for `events` on `fd` in short slices so that a stopping server is noticed; false when
// the server stops first or the descriptor fails.
bool waitFor(int fd, short events, const std::atomic<bool>& stopping, int limitMs) {
    // A limit of 10'000 ms is 200 slices of 50 ms, and a stop is noticed within about one slice.
    // An interrupted poll counts as a whole slice.
    for (int waited = 0; waited < limitMs && !stopping.load(); waited += kSliceMs) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, kSliceMs);
        if (n < 0 && errno != EINTR) {
            return false;
        }
        if (n > 0) {
            return (p.revents & events) != 0;
        }
    }
    return false;
}

} // namespace

bool RawLoopbackServer::Connection::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // The limit applies anew to each pass, so it bounds a stall by the client, not the whole
        // write.
        if (!waitFor(fd_, POLLOUT, stopping_, 10'000)) {
            return false;
        }
        // MSG_DONTWAIT sends only what fits now, so a full buffer leads back to waitFor;
        // MSG_NOSIGNAL turns a vanished client into an error instead of SIGPIPE.
        const auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            return false;
        }
        // Counts bytes the kernel took, which the client may not have read yet.
        written_ += static_cast<std::size_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

RawLoopbackServer::RawLoopbackServer(Responder responder)
    : responder_(std::move(responder))
    , listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    , wake_(::eventfd(0, EFD_CLOEXEC)) {
    if (!listener_.valid() || !wake_.valid()) {
        throw std::runtime_error("could not make a loopback socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at zero, so bind picks a free one and getsockname reads it back into
    // address.
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_.get(), 8) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("could not listen on a loopback port");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RawLoopbackServer::~RawLoopbackServer() {
    // The flag ends waits inside an answer, and the eventfd write below wakes the poll in serve(),
    // which has no timeout.
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
}

std::string RawLoopbackServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void RawLoopbackServer::serve() {
    while (!stopping_) {
        pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Checked before the listener, so a stop wins over a client that is waiting to be
        // accepted.
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        FileDescriptor client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client.valid()) {
            answer(std::move(client));
        }
    }
}

void RawLoopbackServer::answer(FileDescriptor client) {
    std::string head;
    char buffer[4096];
    // Reading ends at the blank line or once 64 KiB are in. A recv may run past the blank line, so
    // head can also hold the start of a body.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
        if (!waitFor(client.get(), POLLIN, stopping_, 5'000)) {
            return;
        }
        const auto n = ::recv(client.get(), buffer, sizeof buffer, 0);
        if (n <= 0) {
            return;
        }
        head.append(buffer, static_cast<std::size_t>(n));
    }
    // Clients that leave or stall before this point are not counted and never reach the responder.
    ++requests_;
    Connection connection(client.get(), stopping_);
    responder_(head, connection);
    ::shutdown(client.get(), SHUT_WR);
    // Stored before answered_ rises, so the byte count is already in place when an answer is
    // counted as done.
    lastWritten_ = connection.written();
    ++answered_;
}

} // namespace orlune::testsupport
