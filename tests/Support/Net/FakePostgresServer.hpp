#pragma once

#include "Core/Base/FileDescriptor.hpp"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orlune::testsupport {

class TestCertificate;

// A TCP server on 127.0.0.1 that speaks just enough of PostgreSQL's wire protocol (version 3)
// for libpq: TLS when the client asks and the server offers it (with a TestCertificate), one
// authentication request of the test's choosing, then simple and extended queries answered by a
// responder, row by row. It keeps what matters to the tests: the passwords clients sent and how
// many rows it managed to write. One connection at a time on its own thread.
class FakePostgresServer {
public:
    enum class Authentication {
        // Logged in without asking.
        none,
        // Asks for the password in clear text (AuthenticationCleartextPassword).
        cleartextPassword,
        // Asks for an MD5-hashed password.
        md5Password,
    };
    using Row = std::vector<std::optional<std::string>>;
    using Parameters = std::vector<std::optional<std::string>>;
    // What a statement answers: `columns` text columns and the rows `next` gives, one at a time
    // (false when there is none left); no columns is a command.
    struct Answer {
        int columns = 0;
        std::function<bool(std::size_t index, Row& row)> next;
        std::string tag = "SELECT";
    };
    using Responder = std::function<Answer(const std::string& sql, const Parameters& parameters)>;

    struct Options {
        bool tls = false;
        Authentication authentication = Authentication::none;
        // Unset: every statement is a command that succeeds.
        Responder responder;
    };

    explicit FakePostgresServer(Options options);
    // Stops writing to a client still connected, then joins the thread.
    ~FakePostgresServer();
    FakePostgresServer(const FakePostgresServer&) = delete;
    FakePostgresServer& operator=(const FakePostgresServer&) = delete;

    int port() const { return port_; }
    // The certificate it presents over TLS, in PEM form (for sslrootcert).
    const std::string& certificatePem() const;
    // Every password message received, in order.
    std::vector<std::string> passwords() const;
    int connections() const { return connections_.load(); }
    // Data rows written to clients so far.
    std::size_t rowsWritten() const { return rowsWritten_.load(); }
    // Every statement received (simple or extended), in order.
    std::vector<std::string> statements() const;

    // A responder that answers `match` (a substring of the statement) with `answer` and every
    // other statement as `otherwise` does (a succeeding command when unset).
    static Responder answering(std::string match, std::function<Answer(const Parameters&)> answer,
                               Responder otherwise = {});
    // An answer of the rows given.
    static Answer rows(int columns, std::vector<Row> rows);

private:
    class Connection;
    void serve();
    void answer(FileDescriptor client);

    Options options_;
    std::unique_ptr<TestCertificate> certificate_;
    FileDescriptor listener_;
    FileDescriptor wake_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<std::size_t> rowsWritten_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> passwords_;
    std::vector<std::string> statements_;
    std::thread thread_;
};

} // namespace orlune::testsupport
