#include "tests/Support/Net/FakePostgresServer.hpp"

#include "Core/Base/CHandle.hpp"
#include "tests/Support/Net/TestCertificate.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace orlune::testsupport {

namespace {

constexpr int kSliceMs = 50;
constexpr std::uint32_t kSslRequest = 80877103;
constexpr std::uint32_t kGssRequest = 80877104;
constexpr std::uint32_t kProtocol3 = 196608;
// The longest the server waits for a client's next message.
constexpr int kReadLimitMs = 30'000;

std::uint32_t be32(const char* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

std::uint16_t be16(const char* p) {
    std::uint16_t v = 0;
    std::memcpy(&v, p, 2);
    return ntohs(v);
}

void put32(std::string& out, std::uint32_t v) {
    v = htonl(v);
    out.append(reinterpret_cast<const char*>(&v), 4);
}

void put16(std::string& out, std::uint16_t v) {
    v = htons(v);
    out.append(reinterpret_cast<const char*>(&v), 2);
}

// One typed message: its type byte, its length (itself included) and its body.
std::string message(char type, const std::string& body) {
    std::string out(1, type);
    put32(out, static_cast<std::uint32_t>(body.size() + 4));
    return out + body;
}

std::string cstring(const std::string& s) {
    return s + '\0';
}

} // namespace

// The client's socket, in the clear or through TLS once the client asked for it.
class FakePostgresServer::Connection {
public:
    Connection(int fd, const std::atomic<bool>& stopping)
        : fd_(fd)
        , stopping_(stopping) {}

    bool startTls(TestCertificate& certificate) {
        context_.reset(SSL_CTX_new(TLS_server_method()));
        if (!context_ || SSL_CTX_use_certificate(context_.get(), certificate.certificate()) != 1 ||
            SSL_CTX_use_PrivateKey(context_.get(), certificate.key()) != 1) {
            return false;
        }
        ssl_.reset(SSL_new(context_.get()));
        if (!ssl_ || SSL_set_fd(ssl_.get(), fd_) != 1) {
            return false;
        }
        // The socket stays blocking for the handshake; the client is on loopback.
        return SSL_accept(ssl_.get()) == 1;
    }

    // Exactly `n` bytes, or false when the client went or the server stops.
    bool read(char* into, std::size_t n) {
        while (n > 0) {
            if (!ssl_ || SSL_pending(ssl_.get()) == 0) {
                if (!wait(POLLIN, kReadLimitMs)) {
                    return false;
                }
            }
            const long got =
                ssl_ ? SSL_read(ssl_.get(), into, static_cast<int>(n)) : ::recv(fd_, into, n, 0);
            if (got <= 0) {
                return false;
            }
            into += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }

    bool write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            if (!wait(POLLOUT, 10'000)) {
                return false;
            }
            const long n = ssl_ ? SSL_write(ssl_.get(), bytes.data() + done,
                                            static_cast<int>(bytes.size() - done))
                                : ::send(fd_, bytes.data() + done, bytes.size() - done,
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && !ssl_ && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // A typed message: false at the end of the connection.
    bool readMessage(char& type, std::string& body) {
        char head[5];
        if (!read(head, 5)) {
            return false;
        }
        type = head[0];
        const std::uint32_t length = be32(head + 1);
        if (length < 4 || length > (64u << 20)) {
            return false;
        }
        body.assign(length - 4, '\0');
        return read(body.data(), body.size());
    }

private:
    bool wait(short events, int limitMs) {
        for (int waited = 0; waited < limitMs && !stopping_.load(); waited += kSliceMs) {
            pollfd p{fd_, events, 0};
            const int n = ::poll(&p, 1, kSliceMs);
            if (n < 0 && errno != EINTR) {
                return false;
            }
            if (n > 0) {
                return (p.revents & (events | POLLHUP | POLLERR)) != 0 &&
                       (p.revents & POLLERR) == 0;
            }
        }
        return false;
    }

    int fd_;
    const std::atomic<bool>& stopping_;
    CHandle<SSL_CTX, SSL_CTX_free> context_;
    CHandle<SSL, SSL_free> ssl_;
};

FakePostgresServer::FakePostgresServer(Options options)
    : options_(std::move(options))
    , certificate_(std::make_unique<TestCertificate>())
    , listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    , wake_(::eventfd(0, EFD_CLOEXEC)) {
    if (!listener_.valid() || !wake_.valid()) {
        throw std::runtime_error("could not make a loopback socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_.get(), 8) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("could not listen on a loopback port");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

FakePostgresServer::~FakePostgresServer() {
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
}

const std::string& FakePostgresServer::certificatePem() const {
    return certificate_->pem();
}

std::vector<std::string> FakePostgresServer::passwords() const {
    const std::lock_guard lock(mutex_);
    return passwords_;
}

std::vector<std::string> FakePostgresServer::statements() const {
    const std::lock_guard lock(mutex_);
    return statements_;
}

FakePostgresServer::Responder
FakePostgresServer::answering(std::string match, std::function<Answer(const Parameters&)> answer,
                              Responder otherwise) {
    return [match = std::move(match), answer = std::move(answer), otherwise = std::move(otherwise)](
               const std::string& sql, const Parameters& parameters) -> Answer {
        if (sql.find(match) != std::string::npos) {
            return answer(parameters);
        }
        if (otherwise) {
            return otherwise(sql, parameters);
        }
        return Answer{0, {}, "UPDATE 1"};
    };
}

FakePostgresServer::Answer FakePostgresServer::rows(int columns, std::vector<Row> rows) {
    auto kept = std::make_shared<std::vector<Row>>(std::move(rows));
    return Answer{columns, [kept](std::size_t i, Row& row) {
                      if (i >= kept->size()) {
                          return false;
                      }
                      row = (*kept)[i];
                      return true;
                  }};
}

void FakePostgresServer::serve() {
    while (!stopping_) {
        pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        FileDescriptor client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client.valid()) {
            ++connections_;
            answer(std::move(client));
        }
    }
}

void FakePostgresServer::answer(FileDescriptor client) {
    Connection c(client.get(), stopping_);
    // The untyped first messages: TLS or GSS requests, then the startup message.
    while (true) {
        char head[4];
        if (!c.read(head, 4)) {
            return;
        }
        const std::uint32_t length = be32(head);
        if (length < 8 || length > 10'000) {
            return;
        }
        std::string body(length - 4, '\0');
        if (!c.read(body.data(), body.size())) {
            return;
        }
        const std::uint32_t code = be32(body.data());
        if (code == kSslRequest) {
            if (!options_.tls) {
                if (!c.write("N")) {
                    return;
                }
                continue;
            }
            if (!c.write("S") || !c.startTls(*certificate_)) {
                return;
            }
            continue;
        }
        if (code == kGssRequest) {
            if (!c.write("N")) {
                return;
            }
            continue;
        }
        if (code != kProtocol3) {
            return;
        }
        break;
    }

    std::string request;
    switch (options_.authentication) {
    case Authentication::none:
        break;
    case Authentication::cleartextPassword:
        put32(request, 3);
        break;
    case Authentication::md5Password:
        put32(request, 5);
        request += "salt";
        break;
    }
    if (!request.empty()) {
        char type = 0;
        std::string body;
        if (!c.write(message('R', request)) || !c.readMessage(type, body) || type != 'p') {
            return;
        }
        const std::lock_guard lock(mutex_);
        passwords_.push_back(body.substr(0, body.find('\0')));
    }
    std::string ok;
    put32(ok, 0);
    std::string greeting = message('R', ok);
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"server_version", "15.0"},
                                      {"server_encoding", "UTF8"},
                                      {"client_encoding", "UTF8"},
                                      {"standard_conforming_strings", "on"},
                                      {"integer_datetimes", "on"}}) {
        greeting += message('S', cstring(name) + cstring(value));
    }
    std::string key;
    put32(key, 4242);
    put32(key, 7);
    greeting += message('K', key);
    greeting += message('Z', "I");
    if (!c.write(greeting)) {
        return;
    }

    const auto answerOf = [this](const std::string& sql, const Parameters& parameters) {
        {
            const std::lock_guard lock(mutex_);
            statements_.push_back(sql);
        }
        if (options_.responder) {
            return options_.responder(sql, parameters);
        }
        return Answer{0, {}, "UPDATE 1"};
    };
    const auto description = [](int columns) {
        if (columns == 0) {
            return message('n', "");
        }
        std::string body;
        put16(body, static_cast<std::uint16_t>(columns));
        for (int i = 0; i < columns; ++i) {
            body += cstring("c" + std::to_string(i));
            put32(body, 0);
            put16(body, 0);
            put32(body, 25); // text
            put16(body, 0xFFFF);
            put32(body, 0xFFFFFFFF);
            put16(body, 0);
        }
        return message('T', body);
    };
    // Writes the rows one by one, so that a client that stops reading stops the flood.
    const auto sendRows = [this, &c](Answer& a) {
        std::size_t count = 0;
        Row row;
        while (a.next && a.next(count, row)) {
            std::string body;
            put16(body, static_cast<std::uint16_t>(row.size()));
            for (const auto& value : row) {
                if (!value) {
                    put32(body, 0xFFFFFFFF);
                } else {
                    put32(body, static_cast<std::uint32_t>(value->size()));
                    body += *value;
                }
            }
            if (!c.write(message('D', body))) {
                return false;
            }
            ++rowsWritten_;
            ++count;
        }
        const std::string tag = a.columns > 0 ? a.tag + " " + std::to_string(count) : a.tag;
        return c.write(message('C', cstring(tag)));
    };

    std::string statement;
    Parameters parameters;
    std::optional<Answer> pending;
    char type = 0;
    std::string body;
    while (c.readMessage(type, body)) {
        switch (type) {
        case 'Q': {
            Answer a = answerOf(body.substr(0, body.find('\0')), {});
            if ((a.columns > 0 && !c.write(description(a.columns))) || !sendRows(a) ||
                !c.write(message('Z', "I"))) {
                return;
            }
            break;
        }
        case 'P': {
            const auto nameEnd = body.find('\0');
            statement = body.substr(nameEnd + 1, body.find('\0', nameEnd + 1) - nameEnd - 1);
            if (!c.write(message('1', ""))) {
                return;
            }
            break;
        }
        case 'B': {
            parameters.clear();
            std::size_t at = body.find('\0');
            at = body.find('\0', at + 1) + 1;
            const std::uint16_t formats = be16(body.data() + at);
            at += 2 + 2 * formats;
            const std::uint16_t count = be16(body.data() + at);
            at += 2;
            for (std::uint16_t i = 0; i < count; ++i) {
                const std::uint32_t n = be32(body.data() + at);
                at += 4;
                if (n == 0xFFFFFFFF) {
                    parameters.emplace_back(std::nullopt);
                } else {
                    parameters.emplace_back(body.substr(at, n));
                    at += n;
                }
            }
            pending.reset();
            if (!c.write(message('2', ""))) {
                return;
            }
            break;
        }
        case 'D':
            pending = answerOf(statement, parameters);
            if (!c.write(description(pending->columns))) {
                return;
            }
            break;
        case 'E':
            if (!pending) {
                pending = answerOf(statement, parameters);
            }
            if (!sendRows(*pending)) {
                return;
            }
            pending.reset();
            break;
        case 'S':
            if (!c.write(message('Z', "I"))) {
                return;
            }
            break;
        case 'X':
            return;
        default:
            break;
        }
    }
}

} // namespace orlune::testsupport
