/*
 * Checks the connection test by running it on a manual executor against a transport that plays
 * back scripted replies, so delays and timeouts pass in virtual time. TestRun starts the task and
 * drains the executor in its constructor; a test then reads the result, or first moves the clock
 * or cancels. Failures come back as Result values carrying user-facing text, which the tests
 * compare word for word. The last test leaves the script behind and goes through the HTTP
 * transport to a local server.
 */
#include "Cleanup/ChatCompletions/PolishingAPIConnectionTest.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "tests/Cleanup/Fakes/ProviderServer.hpp"
#include "tests/Cleanup/Fakes/ScriptedTransport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orlune {
namespace {

using Result = PolishingAPIConnectionTest::Result;
using testsupport::ScriptedTransport;

// Builds the smallest chat-completions reply: the extra pair of braces makes "choices" an array
// holding one object with a message. The content is inserted as a string, so JSON passed in stays
// quoted text that the code under test must parse a second time.
std::string answer(const std::string& content) {
    return nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump();
}

const std::string kOK = R"({"text": "Connection OK.", "changed": true})";

// The default of 15 seconds lies inside the accepted 5 to 120, so only tests that pass their own
// timeout depend on it.
PolishingAPIConfiguration openAI(const char* model = "gpt-4o", double timeout = 15) {
    return PolishingAPIConfiguration(PolishingProvider::openAI, "", model, "", timeout);
}

// One connection test in virtual time.
struct TestRun {
    // Declared first and so destroyed last: the task handle below goes away while the executor it
    // was spawned on still exists.
    ManualExecutor executor;
    std::shared_ptr<ScriptedTransport> transport;
    Handle<Result> result;

    // The default key has white space around it on purpose; SendsTheTestTexts expects it to arrive
    // trimmed.
    TestRun(std::vector<ScriptedTransport::Step> steps,
            PolishingAPIConfiguration configuration = openAI(), std::string key = " sk-test \n")
        : transport(std::make_shared<ScriptedTransport>(std::move(steps))) {
        result = spawn(executor, PolishingAPIConnectionTest::run(std::move(configuration),
                                                                 std::move(key), transport));
        // Replies without a delay are fully handled here, so those tests can read the result at
        // once. Delayed replies leave the task pending until the test advances the clock.
        executor.runUntilIdle();
    }
    // Ends whatever the test left pending while all members are still alive. The 1000 virtual
    // seconds exceed both the 60-second reply delays and the longest accepted timeout, 120
    // seconds.
    ~TestRun() {
        result.cancel();
        executor.advanceBy(Duration::seconds(1000));
    }
};

TEST(PolishingAPIConnectionTest, AcceptsExactlyTheAgreedAnswer) {
    struct Row {
        std::string content;
        Result expected;
    };
    // Covers answers that parse but differ in the flag, the letter case or the final full stop.
    // The last row is not JSON at all and gets a different text.
    const Result wrong = Result::failed("The provider returned the wrong test payload.");
    const std::vector<Row> rows{
        {kOK, Result::success()},
        {"```json\n  {\"text\": \"  Connection OK.  \", \"changed\": true}\n```\n",
         Result::success()},
        {R"({"text": "Connection OK.", "changed": false})", wrong},
        {R"({"text": "connection ok.", "changed": true})", wrong},
        {R"({"text": "Connection OK", "changed": true})", wrong},
        {"Connection OK.", Result::failed("OpenAI returned malformed JSON.")},
    };
    for (const Row& row : rows) {
        TestRun run({ScriptedTransport::answer(200, answer(row.content))});
        // Stops the test here if the task is still pending, so get() is called only on a finished
        // one.
        ASSERT_TRUE(run.result.done()) << row.content;
        EXPECT_EQ(run.result.get(), row.expected) << row.content;
    }
}

TEST(PolishingAPIConnectionTest, SendsTheTestTexts) {
    TestRun run({ScriptedTransport::answer(200, answer(kOK))});
    ASSERT_EQ(run.transport->sent().size(), 1u);
    const auto& request = run.transport->sent()[0].request;
    EXPECT_EQ(request.value("Authorization"), "Bearer sk-test");
    const auto body = nlohmann::json::parse(request.httpBody.begin(), request.httpBody.end());
    EXPECT_EQ(body["messages"][0]["content"],
              "Reply with ONLY a JSON object of the exact shape {\"text\": string, \"changed\": "
              "boolean}.\nSet \"text\" to \"Connection OK.\" and \"changed\" to true.");
    EXPECT_EQ(body["messages"][1]["content"], "Connection test.");
    // The floor of 1024 output tokens applies.
    EXPECT_EQ(body["max_tokens"], 1024);
}

TEST(PolishingAPIConnectionTest, InvalidConfigurationsSendNothing) {
    // Each run here has a good reply scripted, so a request that did go out would end in success
    // and fail the comparison.
    TestRun shortTimeout({ScriptedTransport::answer(200, answer(kOK))}, openAI("gpt-4o", 2));
    EXPECT_EQ(shortTimeout.result.get(),
              Result::failed("Use a timeout between 5 and 120 seconds."));
    EXPECT_TRUE(shortTimeout.transport->sent().empty());
    TestRun badEndpoint({ScriptedTransport::answer(200, answer(kOK))},
                        PolishingAPIConfiguration(PolishingProvider::custom, "ftp://x", "m", ""));
    EXPECT_EQ(badEndpoint.result.get(), Result::failed("Enter a valid endpoint."));
    // A key made only of blanks counts as missing.
    TestRun noKey({ScriptedTransport::answer(200, answer(kOK))}, openAI(), "  ");
    EXPECT_EQ(noKey.result.get(), Result::failed("Enter an API key."));
    EXPECT_TRUE(noKey.transport->sent().empty());
}

TEST(PolishingAPIConnectionTest, FailuresCarryTheGeneratorsText) {
    TestRun run({ScriptedTransport::answer(401, "")});
    EXPECT_EQ(run.result.get(),
              Result::failed("Authentication failed. Check the API key and endpoint. (HTTP 401)"));
}

TEST(PolishingAPIConnectionTest, TimesOutAtTheConfiguredTimeout) {
    TestRun run({ScriptedTransport::answer(200, answer(kOK), Duration::seconds(60))},
                openAI("gpt-4o", 12));
    // One millisecond short of the 12 seconds the task must still be pending, and at 11,999 + 1 =
    // 12,000 ms it must be finished. Together the two steps pin the limit exactly, long before the
    // reply due at 60 seconds.
    run.executor.advanceBy(Duration::milliseconds(11'999));
    EXPECT_FALSE(run.result.done());
    run.executor.advanceBy(Duration::milliseconds(1));
    ASSERT_TRUE(run.result.done());
    EXPECT_EQ(run.result.get(),
              Result::failed("The connection test timed out. Check the server and model."));
}

TEST(PolishingAPIConnectionTest, CancellationIsAFailedResult) {
    TestRun run({ScriptedTransport::answer(200, answer(kOK), Duration::seconds(60))});
    // After one second neither the reply at 60 seconds nor the default timeout at 15 is due, so
    // only the cancellation can end the task.
    run.executor.advanceBy(Duration::seconds(1));
    run.result.cancel();
    // The cancelled task needs the executor to run before it can finish with its result.
    run.executor.runUntilIdle();
    ASSERT_TRUE(run.result.done());
    EXPECT_EQ(run.result.get(), Result::failed("The connection test was cancelled."));
}

TEST(PolishingAPIConnectionTest, AReasoningModelPassesOnALaterShape) {
    // The 400 with an unsupported code rejects the first request shape, and the second scripted
    // step answers the next one. Both requests belong to a single connection test.
    TestRun run({ScriptedTransport::answer(400, R"({"error": {"code": "unsupported_value"}})"),
                 ScriptedTransport::answer(200, answer(kOK))},
                openAI("gpt-5-mini"));
    ASSERT_TRUE(run.result.done());
    EXPECT_EQ(run.result.get(), Result::success());
    EXPECT_EQ(run.transport->sent().size(), 2u);
}

TEST(PolishingAPIConnectionTest, PassesAgainstALocalServer) {
    testsupport::ProviderServer server({{200, answer(kOK)}});
    // Uses an empty key, which Ollama accepts, and an endpoint ending in /v1, to which the
    // chat-completions path is appended.
    const Result result = runBlocking(PolishingAPIConnectionTest::run(
        PolishingAPIConfiguration(PolishingProvider::ollama, server.url("/v1"), "llama3.1", ""), "",
        std::make_shared<PrivateHTTPTransport>()));
    EXPECT_EQ(result, Result::success());
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].target, "/v1/chat/completions");
}

} // namespace
} // namespace orlune
