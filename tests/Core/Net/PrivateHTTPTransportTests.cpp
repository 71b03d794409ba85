#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Net/CurlTransfer.hpp"
#include "Core/Net/NetworkFailureClassifier.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Net/URLError.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"
#include "tests/Support/Net/RawLoopbackServer.hpp"
#include "tests/Support/Net/TransportCalls.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using testsupport::await;
using testsupport::eventually;
using testsupport::failureCode;
using testsupport::LoopbackHTTPServer;
using testsupport::RawLoopbackServer;
using testsupport::requestFor;
using testsupport::text;

TEST(PrivateHTTPTransport, DeliversStatusHeadersAndBodyOfAnyStatus) {
    std::mutex m;
    std::string seenMethod, seenBody, seenType, seenKey;
    LoopbackHTTPServer server([&](httplib::Server& s) {
        s.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Answer", "42");
            res.set_content("hello", "text/plain");
        });
        s.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
            const std::lock_guard g(m);
            seenMethod = req.method;
            seenBody = req.body;
            seenType = req.get_header_value("Content-Type");
            seenKey = req.get_header_value("Authorization");
            res.status = 401;
            res.set_content("{\"error\":\"nope\"}", "application/json");
        });
    });
    RunLoopExecutor loop;
    PrivateHTTPTransport transport;

    const auto [body, response] = await(loop, transport.data(requestFor(server.url("/ok"))));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(text(body), "hello");
    EXPECT_EQ(response.value("x-answer"), "42");
    EXPECT_EQ(response.url.string(), server.url("/ok"));

    auto post = requestFor(server.url("/echo"));
    post.httpMethod = "POST";
    post.setValue("application/json", "Content-Type");
    post.setValue("Bearer sk-loopback", "Authorization");
    const std::string payload = "{\"a\":1}";
    post.httpBody.assign(payload.begin(), payload.end());
    const auto [errorBody, errorResponse] = await(loop, transport.data(post));
    EXPECT_EQ(errorResponse.statusCode, 401);
    EXPECT_EQ(text(errorBody), "{\"error\":\"nope\"}");
    const std::lock_guard g(m);
    EXPECT_EQ(seenMethod, "POST");
    EXPECT_EQ(seenBody, payload);
    EXPECT_EQ(seenType, "application/json");
    // A key over plain http to a loopback peer is allowed.
    EXPECT_EQ(seenKey, "Bearer sk-loopback");
}

TEST(PrivateHTTPTransport, ReturnsARedirectUnfollowed) {
    std::atomic<int> targetHits{0};
    LoopbackHTTPServer server([&](httplib::Server& s) {
        s.Get("/from", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/target");
            res.set_content("moved", "text/plain");
        });
        s.Get("/target", [&](const httplib::Request&, httplib::Response& res) {
            ++targetHits;
            res.set_content("target", "text/plain");
        });
    });
    RunLoopExecutor loop;
    PrivateHTTPTransport transport;
    const auto [body, response] = await(loop, transport.data(requestFor(server.url("/from"))));
    EXPECT_EQ(response.statusCode, 302);
    EXPECT_EQ(response.value("Location"), "/target");
    EXPECT_EQ(text(body), "moved");
    EXPECT_EQ(targetHits.load(), 0);
}

TEST(PrivateHTTPTransport, KeepsNoCookiesAndNoCache) {
    std::mutex m;
    std::vector<std::string> cookies;
    int hits = 0;
    LoopbackHTTPServer server([&](httplib::Server& s) {
        s.Get("/page", [&](const httplib::Request& req, httplib::Response& res) {
            const std::lock_guard g(m);
            cookies.push_back(req.get_header_value("Cookie"));
            ++hits;
            res.set_header("Set-Cookie", "session=abc; Path=/");
            res.set_header("Cache-Control", "public, max-age=3600");
            res.set_content("visit " + std::to_string(hits), "text/plain");
        });
    });
    RunLoopExecutor loop;
    PrivateHTTPTransport transport;
    const auto first = await(loop, transport.data(requestFor(server.url("/page"))));
    const auto second = await(loop, transport.data(requestFor(server.url("/page"))));
    EXPECT_EQ(text(first.body), "visit 1");
    EXPECT_EQ(text(second.body), "visit 2");
    const std::lock_guard g(m);
    EXPECT_EQ(hits, 2);
    EXPECT_EQ(cookies, (std::vector<std::string>{"", ""}));
}

// Holds its handlers until released, so that the client sees a server that stops answering.
class StallingServer : public ::testing::Test {
protected:
    void TearDown() override { released = true; }

    std::atomic<bool> released{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> clientGone{false};
    LoopbackHTTPServer server{[this](httplib::Server& s) {
        s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            entered = true;
            eventually([this] { return released.load(); }, 10s);
            res.set_content("late", "text/plain");
        });
        s.Get("/stream", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                entered = true;
                // Keeps writing until the client goes away (or the test ends).
                while (!released) {
                    if (!sink.write("tick\n", 5)) {
                        clientGone = true;
                        return false;
                    }
                    std::this_thread::sleep_for(5ms);
                }
                sink.done();
                return true;
            });
        });
    }};
};

TEST_F(StallingServer, AStalledServerTripsTheTimeOut) {
    RunLoopExecutor loop;
    PrivateHTTPTransport transport;
    auto request = requestFor(server.url("/stall"));
    request.timeoutInterval = 0.3;
    const auto started = std::chrono::steady_clock::now();
    try {
        (void)await(loop, transport.data(request));
        FAIL() << "no time-out";
    } catch (const URLError& e) {
        EXPECT_EQ(e.code(), URLError::Code::timedOut);
        EXPECT_EQ(e.localizedDescription(), "The request timed out.");
        EXPECT_TRUE(NetworkFailureClassifier::isTransientNetworkFailure(e));
    }
    EXPECT_TRUE(entered.load());
    // Both edges: not before the time-out, and long before libcurl's whole-second backstop.
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 950ms);
}

TEST(PrivateHTTPTransport, PlainHTTPNeverGoesThroughAProxyFromTheEnvironment) {
    // A proxy would be the peer the plain-http rule checks, not the server.
    RawLoopbackServer proxy([](std::string_view, RawLoopbackServer::Connection& connection) {
        connection.write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    });
    LoopbackHTTPServer server([](httplib::Server& s) {
        s.Get("/direct", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("direct", "text/plain");
        });
    });
    const testsupport::ScopedEnvironment environment({{"http_proxy", proxy.url("")},
                                                      {"HTTP_PROXY", proxy.url("")},
                                                      {"all_proxy", proxy.url("")},
                                                      {"no_proxy", std::nullopt},
                                                      {"NO_PROXY", std::nullopt}});
    RunLoopExecutor loop;
    PrivateHTTPTransport transport;

    const auto [body, response] = await(loop, transport.data(requestFor(server.url("/direct"))));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(text(body), "direct");
    EXPECT_EQ(proxy.requests(), 0);
}

TEST_F(StallingServer, CancellingTheTaskAbortsTheTransfer) {
    RunLoopExecutor loop;
    PrivateHTTPTransport transport;
    auto request = requestFor(server.url("/stream"));
    // Uncompressed, so that every tick reaches the socket at once.
    request.setValue("identity", "Accept-Encoding");
    auto handle = spawn(loop, transport.data(request));
    std::jthread canceller([&] {
        eventually([this] { return entered.load(); });
        handle.cancel();
    });
    loop.runUntil([&] { return handle.done(); });
    EXPECT_THROW((void)handle.get(), Cancelled);
    EXPECT_TRUE(eventually([this] { return clientGone.load(); }));
}

TEST(PrivateHTTPTransport, CutsOffAnOversizedBodyWhileItArrives) {
    std::atomic<std::size_t> sent{0};
    LoopbackHTTPServer server([&](httplib::Server& s) {
        s.Get("/sized", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(64 * 1024, 'x'), "text/plain");
        });
        s.Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
                const std::string chunk(16 * 1024, 'y');
                // Far more than the cap; stops as soon as the client hangs up.
                for (int i = 0; i < 4096; ++i) {
                    if (!sink.write(chunk.data(), chunk.size())) {
                        return false;
                    }
                    sent += chunk.size();
                }
                sink.done();
                return true;
            });
        });
    });
    PrivateHTTPTransport::Configuration configuration;
    configuration.maximumResponseBytes = 32 * 1024;
    RunLoopExecutor loop;
    PrivateHTTPTransport transport(configuration);

    EXPECT_EQ(failureCode(loop, transport, requestFor(server.url("/sized"))),
              URLError::Code::dataLengthExceedsMaximum);
    // /sized goes compressed: the cap counts the decoded bytes. /endless goes as it is.
    auto endless = requestFor(server.url("/endless"));
    endless.setValue("identity", "Accept-Encoding");
    EXPECT_EQ(failureCode(loop, transport, endless), URLError::Code::dataLengthExceedsMaximum);
    EXPECT_LT(sent.load(), std::size_t{4096} * 16 * 1024);
}

TEST(PrivateHTTPTransport, RefusesAKeyOverPlainHTTPToAPeerThatIsNotLocal) {
    std::atomic<int> hits{0};
    LoopbackHTTPServer server([&](httplib::Server& s) {
        s.Get("/", [&](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("ok", "text/plain");
        });
    });
    // Every peer reachable from a test is local; this transport treats 127.0.0.1 as remote.
    PrivateHTTPTransport::Configuration configuration;
    std::vector<std::string> checked;
    configuration.allowsPlainHTTPKeyTo = [&checked](std::string_view address) {
        checked.emplace_back(address);
        return address != "127.0.0.1";
    };
    RunLoopExecutor loop;
    PrivateHTTPTransport transport(configuration);
    const std::string url = server.url("/");
    auto keyed = requestFor(url);
    keyed.setValue("secret-value", "x-api-key");
    EXPECT_EQ(failureCode(loop, transport, keyed), URLError::Code::secureConnectionRequired);
    EXPECT_EQ(failureCode(loop, transport, requestFor(url + "?key=secret-value")),
              URLError::Code::secureConnectionRequired);
    EXPECT_EQ(hits.load(), 0);
    EXPECT_EQ(checked, (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
    // Without a key the same peer is fine, and is not even asked about.
    const auto plain = await(loop, transport.data(requestFor(url)));
    EXPECT_EQ(plain.response.statusCode, 200);
    EXPECT_EQ(checked.size(), 2u);
}

TEST(PrivateHTTPTransport, RefusesABodyOverPlainHTTPToAPeerThatIsNotLocal) {
    std::atomic<int> hits{0};
    LoopbackHTTPServer server([&](httplib::Server& s) {
        s.Post("/", [&](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("ok", "text/plain");
        });
    });
    // A body is the user's text or audio: a plain-http endpoint that resolved outside the
    // private ranges (127.0.0.1 plays that peer here) receives it no more than a key.
    PrivateHTTPTransport::Configuration configuration;
    configuration.allowsPlainHTTPKeyTo = [](std::string_view) { return false; };
    RunLoopExecutor loop;
    PrivateHTTPTransport transport(configuration);
    auto dictated = requestFor(server.url("/"));
    dictated.httpMethod = "POST";
    const std::string text = "dictated text";
    dictated.httpBody.assign(text.begin(), text.end());
    EXPECT_EQ(failureCode(loop, transport, dictated), URLError::Code::secureConnectionRequired);
    EXPECT_EQ(hits.load(), 0);
    // A local peer takes it.
    PrivateHTTPTransport local;
    EXPECT_EQ(await(loop, local.data(dictated)).response.statusCode, 200);
    EXPECT_EQ(hits.load(), 1);
}

TEST(PrivateHTTPTransport, RefusesWhatItMustNotSend) {
    RunLoopExecutor loop;
    PrivateHTTPTransport transport;
    EXPECT_EQ(failureCode(loop, transport, requestFor("ftp://127.0.0.1/file")),
              URLError::Code::unsupportedURL);
    EXPECT_EQ(failureCode(loop, transport, requestFor("file:///etc/hostname")),
              URLError::Code::unsupportedURL);
    auto injected = requestFor("http://127.0.0.1:9/");
    injected.setValue("Bearer k\r\nX-Evil: 1", "Authorization");
    EXPECT_EQ(failureCode(loop, transport, injected), URLError::Code::badURL);
    auto method = requestFor("http://127.0.0.1:9/");
    method.httpMethod = "GET /other HTTP/1.1";
    EXPECT_EQ(failureCode(loop, transport, method), URLError::Code::badURL);
    // A login in the URL is refused whoever the peer is, over https as well.
    for (const char* url : {"http://user:pw@127.0.0.1:9/", "https://user@127.0.0.1:9/",
                            "https://:pw@api.example.com/", "http://@127.0.0.1:9/"}) {
        EXPECT_EQ(failureCode(loop, transport, requestFor(url)), URLError::Code::badURL) << url;
    }
}

TEST(PrivateHTTPTransport, AnExceptionInsideATransferReachesTheCallerInsteadOfLibcurl) {
    std::atomic<int> hits{0};
    LoopbackHTTPServer server([&](httplib::Server& s) {
        s.Get("/", [&](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("ok", "text/plain");
        });
    });
    PrivateHTTPTransport::Configuration configuration;
    configuration.allowsPlainHTTPKeyTo = [](std::string_view) -> bool {
        throw std::runtime_error("policy unavailable");
    };
    RunLoopExecutor loop;
    PrivateHTTPTransport transport(configuration);
    auto keyed = requestFor(server.url("/"));
    keyed.setValue("secret-value", "Authorization");
    EXPECT_THROW((void)await(loop, transport.data(keyed)), std::runtime_error);
    EXPECT_EQ(hits.load(), 0);
    // The transport carries on.
    EXPECT_EQ(await(loop, transport.data(requestFor(server.url("/")))).response.statusCode, 200);
}

TEST(PrivateHTTPTransport, AClosedPortCannotConnect) {
    int port = 0;
    {
        LoopbackHTTPServer gone([](httplib::Server&) {});
        port = gone.port();
    }
    RunLoopExecutor loop;
    PrivateHTTPTransport transport;
    auto request = requestFor("http://127.0.0.1:" + std::to_string(port) + "/");
    try {
        (void)await(loop, transport.data(request));
        FAIL() << "connected to a closed port";
    } catch (const URLError& e) {
        EXPECT_EQ(e.code(), URLError::Code::cannotConnectToHost);
        EXPECT_EQ(e.localizedDescription(), "Could not connect to the server.");
        EXPECT_TRUE(NetworkFailureClassifier::isTransientNetworkFailure(e));
    }
}

TEST_F(StallingServer, DestroyingTheTransportCancelsOutstandingRequests) {
    RunLoopExecutor loop;
    auto transport = std::make_unique<PrivateHTTPTransport>();
    auto handle = spawn(loop, transport->data(requestFor(server.url("/stall"))));
    std::jthread destroyer([&] {
        eventually([this] { return entered.load(); });
        transport.reset();
    });
    loop.runUntil([&] { return handle.done(); });
    try {
        (void)handle.get();
        FAIL() << "the request outlived its transport";
    } catch (const URLError& e) {
        EXPECT_EQ(e.code(), URLError::Code::cancelled);
    }
}

TEST(CurlTransfer, RecognisesRequestsThatCarryAKey) {
    const auto with = [](const char* name) {
        auto r = requestFor("https://api.example.com/v1");
        r.setValue("value", name);
        return CurlTransfer::carriesKey(r);
    };
    // However a name is glued, spelt or escaped, a credential in it counts.
    for (const char* name : {"Authorization", "Proxy-Authorization", "api-key", "x-api-key",
                             "x-goog-api-key", "Ocp-Apim-Subscription-Key", "X-Auth-Token",
                             "AuthToken", "X-ApiToken", "X-Api-Keys", "X-Credential", "Cookie",
                             "X-Session-Id", "X-Amz-Signature", "X-Client-Secret", "Password"}) {
        EXPECT_TRUE(with(name)) << name;
    }
    for (const char* name : {"Content-Type", "Accept", "Accept-Encoding", "anthropic-version",
                             "User-Agent", "OpenAI-Beta", "X-Request-ID", "api-version"}) {
        EXPECT_FALSE(with(name)) << name;
    }
    for (const char* query :
         {"alt=json&key=abc", "access_token=abc", "accesstoken=abc", "k%65y=abc", "%6B%65%79=abc",
          "api%5Fkey=abc", "alt=json;key=abc", "a=1&Token=x", "passwd"}) {
        EXPECT_TRUE(CurlTransfer::carriesKey(requestFor(std::string("https://h/v1?") + query)))
            << query;
    }
    for (const char* query :
         {"alt=json&model=whisper-1&page=2", "api-version=2024-06-01", "q=key", ""}) {
        EXPECT_FALSE(CurlTransfer::carriesKey(requestFor(std::string("https://h/v1?") + query)))
            << query;
    }
}

} // namespace
} // namespace orlune
