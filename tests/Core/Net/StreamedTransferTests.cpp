#include "Core/Async/CompletionSource.hpp"
#include "Core/Net/CurlMultiLoop.hpp"
#include "Core/Net/CurlTransfer.hpp"
#include "Core/Net/URLError.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"
#include "tests/Support/Net/TransportCalls.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune {
namespace {

using testsupport::LoopbackHTTPServer;
using testsupport::requestFor;

// What one streamed transfer delivered, collected on the network thread.
struct Streamed {
    std::mutex mutex;
    std::vector<int> heads;
    std::string bytes;
    std::size_t keptBody = 0;
    int status = 0;
    std::exception_ptr error;
};

void run(CurlMultiLoop& loop, const std::string& url, Streamed& out, CurlTransfer::Limits limits,
         const std::function<void(std::span<const std::uint8_t>)>& extraSink = {}) {
    std::promise<void> ended;
    limits.onResponseHead = [&out](int status, const HTTPHeaders&) {
        const std::lock_guard lock(out.mutex);
        out.heads.push_back(status);
    };
    limits.bodySink = [&out, extraSink](std::span<const std::uint8_t> piece) {
        if (extraSink) {
            extraSink(piece);
        }
        const std::lock_guard lock(out.mutex);
        out.bytes.append(piece.begin(), piece.end());
    };
    auto transfer = std::make_shared<CurlTransfer>(
        requestFor(url), limits,
        [&](CurlTransfer::Body body, HTTPURLResponse response) {
            out.keptBody = body.size();
            out.status = response.statusCode;
            ended.set_value();
        },
        [&](std::exception_ptr error) {
            out.error = error;
            ended.set_value();
        });
    loop.add(std::move(transfer));
    ended.get_future().wait();
}

class StreamedTransfer : public ::testing::Test {
protected:
    LoopbackHTTPServer server{[](httplib::Server& s) {
        s.Get("/file", [](const httplib::Request&, httplib::Response& res) {
            std::string bytes;
            for (int i = 0; i < 300'000; ++i) {
                bytes.push_back(static_cast<char>('a' + i % 26));
            }
            res.set_content(bytes, "application/octet-stream");
        });
        s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/file");
            res.set_content("see /file", "text/plain");
        });
    }};
    CurlMultiLoop loop;
};

TEST_F(StreamedTransfer, HandsTheBodyToTheSinkInOrderAndKeepsNone) {
    Streamed out;
    run(loop, server.url("/file"), out, {});
    ASSERT_FALSE(out.error);
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.heads, std::vector<int>{200});
    EXPECT_EQ(out.keptBody, 0u);
    ASSERT_EQ(out.bytes.size(), 300'000u);
    EXPECT_EQ(out.bytes.substr(0, 3), "abc");
    EXPECT_EQ(out.bytes[299'999], static_cast<char>('a' + 299'999 % 26));
}

TEST_F(StreamedTransfer, AnUnfollowedRedirectStillHasItsHead) {
    Streamed out;
    run(loop, server.url("/moved"), out, {});
    EXPECT_EQ(out.status, 302);
    EXPECT_EQ(out.heads, std::vector<int>{302});
    EXPECT_EQ(out.bytes, "see /file");
}

TEST_F(StreamedTransfer, TheCapAndTheSinksOwnErrorEndTheTransfer) {
    Streamed capped;
    CurlTransfer::Limits limits;
    limits.maximumResponseBytes = 100'000;
    run(loop, server.url("/file"), capped, limits);
    ASSERT_TRUE(capped.error);
    try {
        std::rethrow_exception(capped.error);
    } catch (const URLError& e) {
        EXPECT_EQ(e.code(), URLError::Code::dataLengthExceedsMaximum);
    }
    EXPECT_LE(capped.bytes.size(), 100'000u);

    Streamed refused;
    run(loop, server.url("/file"), refused, {},
        [](std::span<const std::uint8_t>) { throw std::runtime_error("disk full"); });
    ASSERT_TRUE(refused.error);
    EXPECT_THROW(std::rethrow_exception(refused.error), std::runtime_error);
    EXPECT_TRUE(refused.bytes.empty());
}

} // namespace
} // namespace orlune
