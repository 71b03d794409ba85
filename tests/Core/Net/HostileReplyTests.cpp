/*
 * Drives PrivateHTTPTransport against a local raw socket server that sends malformed, oversized,
 * endless or truncated replies byte for byte. One table lists exchanges that must fail with a
 * given URLError code, another lists odd but valid ones that must still be read as the final
 * response. A row supplies a Reply for the server and may adjust the request before it is sent.
 * The last test measures how much memory a body's buffer takes.
 */
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Net/URLError.hpp"
#include "tests/Support/Net/RawLoopbackServer.hpp"
#include "tests/Support/Net/TransportCalls.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace orlune {
namespace {

using testsupport::await;
using testsupport::eventually;
using testsupport::RawLoopbackServer;
using testsupport::requestFor;
using testsupport::text;
using Code = URLError::Code;
using Reply = std::function<void(RawLoopbackServer::Connection&)>;

constexpr std::size_t kBodyCap = 1024 * 1024;
// Far more than any cap: a flood that is not cut off runs to this size and then ends well, so
// that a transport without the cut-off returns a success instead of hanging the test.
constexpr std::size_t kFloodBytes = 64 * 1024 * 1024;

// Well under the body cap, yet too long for a single status, header or trailer line, so the
// oversized rows fail on line length and not on body size.
const std::string kBig(200 * 1024, 'b');
// A complete, valid reply. Rows use it when the outcome should depend on the request alone.
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// The closure owns its bytes, so the Reply can be copied into the test table and run later. The
// write result is dropped because the client may hang up early.
Reply sends(std::string bytes) {
    return [bytes = std::move(bytes)](RawLoopbackServer::Connection& c) { (void)c.write(bytes); };
}

// `head`, then `line` again and again until the client hangs up or kFloodBytes went, then `tail`.
Reply floods(std::string head, std::string line, std::string tail) {
    return [head = std::move(head), line = std::move(line),
            tail = std::move(tail)](RawLoopbackServer::Connection& c) {
        if (!c.write(head)) {
            return;
        }
        // Packs whole lines into blocks of at least 64 KiB to keep the number of writes low. A
        // 113-byte trailer line is repeated 580 times, giving 65540 bytes. An empty line would
        // never end this loop.
        std::string block;
        while (block.size() < 64 * 1024) {
            block += line;
        }
        // Stops only once kFloodBytes or more have gone out, so a flood that was read to its end
        // fails the lastWritten() check in the test.
        while (c.written() < kFloodBytes) {
            if (!c.write(block)) {
                return;
            }
        }
        (void)c.write(tail);
    };
}

std::function<void(URLRequest&)> withUserinfo(std::string userinfo) {
    return [userinfo = std::move(userinfo)](URLRequest& request) {
        std::string url = request.url.string();
        // Puts the text directly after the two slashes, so host becomes user:pw@host. Empty
        // userinfo still adds a bare @, which is what the emptyUserinfo row relies on.
        url.insert(url.find("//") + 2, userinfo + "@");
        request.url = requestFor(url).url;
    };
}

std::function<void(URLRequest&)> withTimeout(double seconds) {
    return [seconds](URLRequest& request) { request.timeoutInterval = seconds; };
}

// Every peer a test reaches is local; this transport calls 127.0.0.1 remote, so a key must not
// go to it over plain http.
PrivateHTTPTransport::Configuration remotePeerPolicy() {
    PrivateHTTPTransport::Configuration configuration;
    // The cap is a small fraction of kFloodBytes, so a flood passes it long before its valid tail.
    configuration.maximumResponseBytes = kBodyCap;
    configuration.allowsPlainHTTPKeyTo = [](std::string_view) { return false; };
    return configuration;
}

struct RefusedCase {
    const char* name;
    Reply reply;
    Code expected;
    // The default does nothing but is callable. An empty std::function would throw when the test
    // calls adjust.
    std::function<void(URLRequest&)> adjust = [](URLRequest&) {};
    // The request must not reach the server at all.
    bool unsent = false;
};

class RefusedReply : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedReply, FailsWithItsError) {
    const auto& c = GetParam();
    // The server listens on an address known only at run time, so it is created before the request
    // that takes its URL. The row is captured by reference and outlives the server.
    RawLoopbackServer server(
        [&c](std::string_view, RawLoopbackServer::Connection& connection) { c.reply(connection); });
    RunLoopExecutor loop;
    PrivateHTTPTransport transport(remotePeerPolicy());
    auto request = requestFor(server.url("/"));
    c.adjust(request);
    EXPECT_EQ(testsupport::failureCode(loop, transport, request), c.expected);
    if (c.unsent) {
        // A URL with userinfo has to be refused locally, so the server must have seen no request
        // by the time the call has failed.
        EXPECT_EQ(server.requests(), 0);
    } else {
        // A flood is cut off instead of being read to its end.
        ASSERT_TRUE(eventually([&server] { return server.answered() == 1; }));
        // The client can fail while the server is still writing, so the byte count means something
        // only after answered() reaches 1. The ASSERT above stops the test when that does not
        // happen. For the short fixed replies this comparison holds trivially.
        EXPECT_LT(server.lastWritten(), kFloodBytes);
    }
}

// The rows fall into groups: endless input, single lines that are too long, malformed or misplaced
// status lines, URLs with userinfo, and replies that end early. In the early endings the framing
// shows the loss: bodyCutShort announces 10 bytes and delivers 3, and lastChunkMissing never sends
// the zero-length chunk. Those map to networkConnectionLost, while most malformed replies map to
// badServerResponse.
INSTANTIATE_TEST_SUITE_P(
    HostileReplies, RefusedReply,
    ::testing::Values(
        RefusedCase{"endlessChunkedTrailers",
                    floods("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "5\r\nhello\r\n0\r\n",
                           "X-Trailer: " + std::string(100, 't') + "\r\n", "\r\n"),
                    Code::badServerResponse},
        RefusedCase{"endlessHeaderFields",
                    floods("HTTP/1.1 200 OK\r\n", "X-Filler: " + std::string(100, 'f') + "\r\n",
                           "Content-Length: 2\r\n\r\nok"),
                    Code::badServerResponse},
        RefusedCase{"endlessInterimResponses",
                    floods("", "HTTP/1.1 100 Continue\r\nX-Wait: 1\r\n\r\n", kOk),
                    Code::badServerResponse},
        RefusedCase{"oversizedHeaderLine",
                    sends("HTTP/1.1 200 OK\r\nX-Big: " + kBig + "\r\nContent-Length: 2\r\n\r\nok"),
                    Code::badServerResponse},
        RefusedCase{"oversizedStatusLine",
                    sends("HTTP/1.1 200 " + kBig + "\r\nContent-Length: 2\r\n\r\nok"),
                    Code::badServerResponse},
        // libcurl refuses this line inside its chunk decoder and reports a receive error, which
        // cannot be told from a reset: still a failure, and nothing grows.
        RefusedCase{"oversizedTrailerLine",
                    sends("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "2\r\nok\r\n0\r\nX-Big: " +
                          kBig + "\r\n\r\n"),
                    Code::networkConnectionLost},
        RefusedCase{"statusNotANumber", sends("HTTP/1.1 abc OK\r\nContent-Length: 2\r\n\r\nok"),
                    Code::badServerResponse},
        RefusedCase{"statusOfFourDigits", sends("HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nok"),
                    Code::badServerResponse},
        RefusedCase{"statusMissing", sends("HTTP/1.1\r\nContent-Length: 2\r\n\r\nok"),
                    Code::badServerResponse},
        RefusedCase{"unknownVersion", sends("HTTP/9.9 200 OK\r\nContent-Length: 2\r\n\r\nok"),
                    Code::badServerResponse},
        RefusedCase{"notHTTPAtAll", sends("SSH-2.0-OpenSSH_9.2\r\n\r\n"), Code::badServerResponse},
        RefusedCase{"emptyStatusLine", sends("\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
                    Code::badServerResponse},
        RefusedCase{"statusLineAmongTheFields",
                    sends("HTTP/1.1 200 OK\r\nX-First: 1\r\nHTTP/1.1 200 OK\r\n"
                          "Content-Length: 2\r\n\r\nok"),
                    Code::badServerResponse},
        RefusedCase{"statusLineAmongTheTrailers",
                    sends("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "2\r\nok\r\n0\r\nHTTP/1.1 200 OK\r\n\r\n"),
                    Code::badServerResponse},
        RefusedCase{"userAndPasswordInTheURL", sends(kOk), Code::badURL, withUserinfo("user:pw"),
                    true},
        RefusedCase{"userInTheURL", sends(kOk), Code::badURL, withUserinfo("user"), true},
        RefusedCase{"emptyUserinfo", sends(kOk), Code::badURL, withUserinfo(""), true},
        // What held before: truncations and resets are never a success.
        RefusedCase{"bodyCutShort", sends("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"),
                    Code::networkConnectionLost},
        RefusedCase{"lastChunkMissing",
                    sends("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n"),
                    Code::networkConnectionLost},
        RefusedCase{"closedBeforeAnswering", sends(""), Code::networkConnectionLost},
        RefusedCase{"closedInsideTheHeaders", sends("HTTP/1.1 200 OK\r\nX-First: 1\r\n"),
                    Code::networkConnectionLost}),
    [](const auto& p) { return std::string(p.param.name); });

// Fields listed in fields must be present with that value, and names in absent must give nullopt.
// The defaults let a row state only what differs from a plain 200.
struct ReadCase {
    const char* name;
    Reply reply;
    int status = 200;
    std::vector<std::pair<std::string, std::string>> fields = {};
    std::vector<std::string> absent = {};
    std::function<void(URLRequest&)> adjust = [](URLRequest&) {};
};

class ReadReply : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadReply, IsReadAsTheFinalResponse) {
    const auto& c = GetParam();
    RawLoopbackServer server(
        [&c](std::string_view, RawLoopbackServer::Connection& connection) { c.reply(connection); });
    RunLoopExecutor loop;
    PrivateHTTPTransport transport(remotePeerPolicy());
    auto request = requestFor(server.url("/"));
    c.adjust(request);
    const auto [body, response] = await(loop, transport.data(request));
    EXPECT_EQ(response.statusCode, c.status);
    // Each reply in the table carries the same two-byte body, so text from an interim response or
    // a trailer leaking into it would show.
    EXPECT_EQ(text(body), "ok");
    for (const auto& [name, value] : c.fields) {
        EXPECT_EQ(response.value(name), value) << name;
    }
    // Catches header fields of a 100 or 103 response that were merged into the final one.
    for (const auto& name : c.absent) {
        EXPECT_EQ(response.value(name), std::nullopt) << name;
    }
}

// In interimThenFinal the status must be 201 and X-Interim must be gone, although both responses
// came over one connection. The time-out rows use 1e10, 1e300 and infinite seconds. The last two
// fit no 64-bit integer, and the request must still complete normally instead of failing or timing
// out at once.
INSTANTIATE_TEST_SUITE_P(
    HostileReplies, ReadReply,
    ::testing::Values(
        // libcurl passes a line with a colon on as a field: starting with "HTTP/" makes it no
        // status line.
        ReadCase{"statusLookalikeAmongTheFields",
                 sends("HTTP/1.1 200 OK\r\nX-First: 1\r\nHTTP/1.1 404 Not: Found\r\n"
                       "X-Second: 2\r\nContent-Length: 2\r\n\r\nok"),
                 200,
                 {{"X-First", "1"}, {"X-Second", "2"}}},
        ReadCase{"statusLookalikeAmongTheTrailers",
                 sends("HTTP/1.1 200 OK\r\nX-First: 1\r\nTransfer-Encoding: chunked\r\n\r\n"
                       "2\r\nok\r\n0\r\nHTTP/1.1 500: Oops\r\n\r\n"),
                 200,
                 {{"X-First", "1"}}},
        // Interim responses really do start over: only the final response's fields count.
        ReadCase{"interimThenFinal",
                 sends("HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n"
                       "HTTP/1.1 201 Created\r\nX-Final: 1\r\nContent-Length: 2\r\n\r\nok"),
                 201,
                 {{"X-Final", "1"}},
                 {"X-Interim"}},
        ReadCase{"twoInterimsThenFinal",
                 sends("HTTP/1.1 100 Continue\r\n\r\n"
                       "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n"
                       "HTTP/1.1 200 OK\r\nX-Final: 1\r\nContent-Length: 2\r\n\r\nok"),
                 200,
                 {{"X-Final", "1"}},
                 {"Link"}},
        ReadCase{"hugeTimeOut", sends(kOk), 200, {}, {}, withTimeout(1e10)},
        ReadCase{"hugerTimeOut", sends(kOk), 200, {}, {}, withTimeout(1e300)},
        ReadCase{"infiniteTimeOut",
                 sends(kOk),
                 200,
                 {},
                 {},
                 withTimeout(std::numeric_limits<double>::infinity())}),
    [](const auto& p) { return std::string(p.param.name); });

// The body's buffer stays within the cap: a body of known length is kept in one buffer of its
// size, one of unknown length never grows past the cap.
TEST(HostileReplies, ABodyNeverHoldsMoreThanTheCap) {
    // The server's handler captures both sizes by reference, so they are declared before it.
    constexpr std::size_t cap = 1536 * 1024;
    // The extra 7 bytes keep the size off a power of two, so a buffer grown by doubling would not
    // end up with this capacity by chance.
    const std::size_t sized = 1024 * 1024 + 7;
    RawLoopbackServer server([&](std::string_view head, RawLoopbackServer::Connection& c) {
        // The space after the path makes this match /sized exactly. Any other path gets the
        // chunked reply.
        if (head.starts_with("GET /sized ")) {
            (void)c.write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                          std::to_string(sized) + "\r\n\r\n" + std::string(sized, 's'));
            return;
        }
        (void)c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        // 16 KiB is 4000 in hexadecimal, the chunk size written below. The two must change
        // together.
        const std::string chunk(16 * 1024, 'c');
        std::size_t sent = 0;
        // The cap equals 96 chunks and the comparison is strict, so 95 chunks go out: 1556480
        // bytes, one chunk short of the cap.
        while (sent + chunk.size() < cap) {
            (void)c.write("4000\r\n" + chunk + "\r\n");
            sent += chunk.size();
        }
        (void)c.write("0\r\n\r\n");
    });
    PrivateHTTPTransport::Configuration configuration;
    configuration.maximumResponseBytes = cap;
    RunLoopExecutor loop;
    PrivateHTTPTransport transport(configuration);

    auto sizedRequest = requestFor(server.url("/sized"));
    const auto known = await(loop, transport.data(sizedRequest));
    EXPECT_EQ(known.body.size(), sized);
    // Equality requires one allocation of exactly the announced Content-Length, with no spare room
    // from growth.
    EXPECT_EQ(known.body.capacity(), sized);

    const auto unknown = await(loop, transport.data(requestFor(server.url("/chunked"))));
    EXPECT_GE(unknown.body.size(), cap - 16 * 1024);
    // The body passes 1 MiB on its way to 1556480 bytes. Plain doubling from there would reserve 2
    // MiB, above the 1.5 MiB cap, so growth has to be clamped to the cap.
    EXPECT_LE(unknown.body.capacity(), cap);
}

} // namespace
} // namespace orlune
