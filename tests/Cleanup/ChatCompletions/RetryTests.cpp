/*
 * Checks how polishing requests are retried, timed and cancelled, using scripted answers and
 * virtual time instead of a network and a real clock. Generation ties one running task to a
 * transport and an executor: its constructor starts the task and runs it until it has to wait,
 * then a test advances the clock or cancels, and the send times and final text are compared with
 * exact values. The later tests repeat the schedule for Azure, both through the polishing
 * generator and directly on AzureRequestSender, whose results are returned rather than thrown.
 */
#include "Cleanup/ChatCompletions/AzureOpenAIGenerator.hpp"
#include "Cleanup/ChatCompletions/AzureRequestSender.hpp"
#include "Cleanup/ChatCompletions/PolishingAPIGenerator.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "tests/Cleanup/Fakes/ScriptedTransport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orlune {
namespace {

using testsupport::ScriptedTransport;
using Step = ScriptedTransport::Step;
using Code = URLError::Code;

// The model's text is itself a JSON document, so the payload is dumped to a string and encoded a
// second time as the message content. "changed" is true so that the generator returns this text
// and not the raw input.
std::string answer(const std::string& text) {
    const nlohmann::json payload = {{"text", text}, {"changed", true}};
    // The extra brace level makes "choices" an array holding one object. With one level fewer,
    // nlohmann::json would build an object there.
    return nlohmann::json{{"choices", {{{"message", {{"content", payload.dump()}}}}}}}.dump();
}

// Together with status 400 this body makes the generator go on to its next request shape instead
// of failing.
const std::string kUnsupported = R"({"error": {"code": "unsupported_value"}})";
constexpr const char* k429 =
    "error: OpenAI is rate limited or has no quota. Check your account before trying again. "
    "(HTTP 429)";

// One generation in virtual time over a scripted transport.
struct Generation {
    // Declared first and so destroyed last, after the handle and the transport.
    ManualExecutor executor;
    std::shared_ptr<ScriptedTransport> transport;
    Handle<std::string> handle;

    // The generator is a local that is gone when the constructor returns, while the task may still
    // be waiting for a retry. The task must therefore hold all it needs itself, which the tests
    // that advance the clock afterwards rely on.
    Generation(std::vector<Step> steps, PolishingAPIConfiguration configuration,
               std::string key = "k")
        : transport(std::make_shared<ScriptedTransport>(std::move(steps))) {
        PolishingAPIGenerator generator(std::move(configuration), key, transport, 0);
        handle = spawn(executor, generator.generate("s", "u", "raw"));
        // Sends the first request at virtual time 0. Waits stay pending, because only advanceBy()
        // moves the clock.
        executor.runUntilIdle();
    }
    explicit Generation(std::vector<Step> steps, const char* model = "gpt-4o")
        : Generation(std::move(steps),
                     PolishingAPIConfiguration(PolishingProvider::openAI, "", model, "")) {}

    // Ends a task that is still waiting while its executor and transport exist. This also runs
    // after tasks that have finished, so cancelling those must have no effect.
    ~Generation() {
        handle.cancel();
        executor.runUntilIdle();
    }

    // Virtual milliseconds since the start at which each request was sent.
    std::vector<long> sendTimes() const {
        // The conversion counts from the clock's epoch, so the expected 0 for a first request
        // holds only while the virtual clock starts there.
        std::vector<long> times;
        for (const auto& sent : transport->sent()) {
            times.push_back(static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(sent.at.time_since_epoch())
                    .count()));
        }
        return times;
    }

    // The result, "error: " + the text, or "cancelled".
    std::string outcome() const {
        // Checked before get(), so a test that advanced the clock too little shows a readable
        // mismatch.
        if (!handle.done()) {
            return "still running";
        }
        try {
            return handle.get();
        } catch (const Cancelled&) {
            // Caught ahead of std::exception, so that a cancellation keeps its own result and is
            // not reported as an error text.
            return "cancelled";
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    }
};

// Each wait counts from the answer before it: 0 + 300 = 300, then 300 + 600 = 900. Stopping one
// millisecond short of each wait proves that the retry is not early, and the last millisecond
// proves that it is not late.
TEST(PolishingRetry, RateLimitedRequestsWaitThreeTenthsThenSixTenths) {
    Generation run({ScriptedTransport::answer(429, ""), ScriptedTransport::answer(429, ""),
                    ScriptedTransport::answer(200, answer("Done."))});
    EXPECT_EQ(run.sendTimes(), (std::vector<long>{0}));
    run.executor.advanceBy(Duration::milliseconds(299));
    EXPECT_EQ(run.sendTimes().size(), 1u);
    run.executor.advanceBy(Duration::milliseconds(1));
    EXPECT_EQ(run.sendTimes(), (std::vector<long>{0, 300}));
    run.executor.advanceBy(Duration::milliseconds(599));
    EXPECT_EQ(run.sendTimes().size(), 2u);
    run.executor.advanceBy(Duration::milliseconds(1));
    EXPECT_EQ(run.sendTimes(), (std::vector<long>{0, 300, 900}));
    EXPECT_EQ(run.outcome(), "Done.");
}

// Three attempts are the limit. The fourth scripted answer would succeed, so an extra retry would
// show as "late" in the outcome and as a fourth send time.
TEST(PolishingRetry, AThirdRateLimitIsTheAnswer) {
    Generation run({ScriptedTransport::answer(429, ""), ScriptedTransport::answer(429, ""),
                    ScriptedTransport::answer(429, ""),
                    ScriptedTransport::answer(200, answer("late"))});
    run.executor.advanceBy(Duration::seconds(10));
    EXPECT_EQ(run.outcome(), k429);
    EXPECT_EQ(run.sendTimes(), (std::vector<long>{0, 300, 900}));
}

// Timeouts and failed host lookups follow the same 300 and 600 ms schedule as status 429. A failed
// secure connection and a 503 end the task on the first attempt.
TEST(PolishingRetry, TransientFailuresAreRetriedOthersAreNot) {
    Generation transient({ScriptedTransport::fail(Code::timedOut),
                          ScriptedTransport::fail(Code::cannotFindHost),
                          ScriptedTransport::answer(200, answer("Up."))});
    transient.executor.advanceBy(Duration::seconds(1));
    EXPECT_EQ(transient.outcome(), "Up.");
    EXPECT_EQ(transient.sendTimes(), (std::vector<long>{0, 300, 900}));

    // With all attempts used up, the text of the transport failure becomes the outcome.
    Generation exhausted({ScriptedTransport::fail(Code::timedOut),
                          ScriptedTransport::fail(Code::timedOut),
                          ScriptedTransport::fail(Code::timedOut)});
    exhausted.executor.advanceBy(Duration::seconds(1));
    EXPECT_EQ(exhausted.outcome(),
              "error: The request timed out. Check the server and timeout setting.");

    // The clock is not advanced here: the failure is final as soon as the constructor has run the
    // task.
    Generation tls({ScriptedTransport::fail(Code::secureConnectionFailed)});
    EXPECT_EQ(tls.outcome(), "error: The server's secure connection could not be verified. Check "
                             "its HTTPS configuration.");
    EXPECT_EQ(tls.sendTimes().size(), 1u);

    // The scripted success after the 503 must stay unused, which the single send time confirms.
    Generation serverError(
        {ScriptedTransport::answer(503, ""), ScriptedTransport::answer(200, answer("x"))});
    EXPECT_EQ(serverError.outcome(),
              "error: OpenAI is unavailable right now. Try again shortly. (HTTP 503)");
    EXPECT_EQ(serverError.sendTimes().size(), 1u);
}

// The 429 at 0 leads to a retry at 300, where the 400 switches shape without any wait, so 300
// appears twice. The second shape starts its waits afresh: 300 + 300 = 600 and 600 + 600 = 1200. A
// shared attempt count would have run out before the success.
TEST(PolishingRetry, EveryShapeHasItsOwnAttempts) {
    // The first shape is rate limited once and then refused; the second gets all three attempts.
    Generation run({ScriptedTransport::answer(429, ""),
                    ScriptedTransport::answer(400, kUnsupported),
                    ScriptedTransport::answer(429, ""), ScriptedTransport::answer(429, ""),
                    ScriptedTransport::answer(200, answer("Third time."))},
                   "gpt-5");
    run.executor.advanceBy(Duration::seconds(5));
    EXPECT_EQ(run.outcome(), "Third time.");
    EXPECT_EQ(run.sendTimes(), (std::vector<long>{0, 300, 300, 600, 1200}));
}

// The cancel comes 100 ms into the 300 ms wait, when the last known answer is a 429. That answer
// must not become the outcome, and the second request must not be sent.
TEST(PolishingRetry, CancellingDuringAWaitEndsCancelledNotRateLimited) {
    Generation run(
        {ScriptedTransport::answer(429, ""), ScriptedTransport::answer(200, answer("x"))});
    run.executor.advanceBy(Duration::milliseconds(100));
    run.handle.cancel();
    run.executor.runUntilIdle();
    EXPECT_EQ(run.outcome(), "cancelled");
    EXPECT_EQ(run.sendTimes().size(), 1u);
}

// The answer takes five seconds, so after one second the request is still in flight when it is
// cancelled.
TEST(PolishingRetry, CancellingDuringARequestEndsCancelled) {
    Generation run({ScriptedTransport::answer(200, answer("x"), Duration::seconds(5))});
    run.executor.advanceBy(Duration::seconds(1));
    run.handle.cancel();
    run.executor.runUntilIdle();
    EXPECT_EQ(run.outcome(), "cancelled");
}

// Built by hand because Generation would already have sent a request in its constructor. The test
// relies on spawn() not running the task before the executor does.
TEST(PolishingRetry, ACancelledTaskSendsNothing) {
    ManualExecutor executor;
    auto transport = std::make_shared<ScriptedTransport>();
    PolishingAPIGenerator generator(
        PolishingAPIConfiguration(PolishingProvider::openAI, "", "m", ""), "k", transport, 0);
    Handle<std::string> handle = spawn(executor, generator.generate("s", "u", "raw"));
    handle.cancel();
    executor.runUntilIdle();
    EXPECT_THROW(handle.get(), Cancelled);
    EXPECT_TRUE(transport->sent().empty());
}

// The sender is taken by value so that it lives in the coroutine frame. The callers pass a
// temporary, and a reference to it would dangle once the executor runs the task.
Task<AzureRequestSender::Outcome> sendOnce(AzureRequestSender sender) {
    co_return co_await sender.send(URLRequest(*URL::parse("https://r.example/x")));
}

// Unlike the generators, the sender does not throw on a cancelled wait but returns the 429 it
// already has. Its caller has to check for cancellation itself, or the user would see a rate limit
// error.
TEST(AzureRequestSender, ACancelledWaitHandsBackTheLastAnswer) {
    ManualExecutor executor;
    auto transport = std::make_shared<ScriptedTransport>(
        std::vector{ScriptedTransport::answer(429, "busy"), ScriptedTransport::answer(200, "")});
    Handle<AzureRequestSender::Outcome> outcome =
        spawn(executor, sendOnce(AzureRequestSender{transport, RetryPolicy::onlinePolishing()}));
    executor.runUntilIdle();
    outcome.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(outcome.done());
    const auto result = outcome.get();
    ASSERT_TRUE(result.result.has_value());
    EXPECT_EQ(result.result->response.statusCode, 429);
    EXPECT_EQ(transport->sent().size(), 1u);
}

// This failure is not retried: the task is done without advancing the clock.
TEST(AzureRequestSender, AFailureIsReturnedNotThrown) {
    ManualExecutor executor;
    auto transport = std::make_shared<ScriptedTransport>(
        std::vector{ScriptedTransport::fail(Code::badServerResponse)});
    Handle<AzureRequestSender::Outcome> outcome =
        spawn(executor, sendOnce(AzureRequestSender{transport, RetryPolicy::onlinePolishing()}));
    executor.runUntilIdle();
    ASSERT_TRUE(outcome.done());
    const auto result = outcome.get();
    EXPECT_FALSE(result.result.has_value());
    // The outcome carries the failure as an exception pointer, which must not be null when it is
    // rethrown.
    EXPECT_THROW(std::rethrow_exception(result.failure), URLError);
}

// The Azure deployment generator through the polishing generator, in virtual time.
PolishingAPIConfiguration azure() {
    return PolishingAPIConfiguration(PolishingProvider::azureOpenAI, "https://res.openai.azure.com",
                                     "dep", "2025-04-01-preview");
}

// The Azure path keeps the same schedule as the OpenAI one: sends at 0, 300 and 900 ms.
TEST(AzureRetry, TwoRateLimitsThenSuccess) {
    Generation run({ScriptedTransport::answer(429, ""), ScriptedTransport::answer(429, ""),
                    ScriptedTransport::answer(200, answer("Azure."))},
                   azure());
    run.executor.advanceBy(Duration::seconds(1));
    EXPECT_EQ(run.outcome(), "Azure.");
    EXPECT_EQ(run.sendTimes(), (std::vector<long>{0, 300, 900}));
}

// The message has the same wording as k429 but names Azure OpenAI, so the provider name must come
// from the configuration.
TEST(AzureRetry, ThreeRateLimitsFailWithTheRateLimitText) {
    Generation limited({ScriptedTransport::answer(429, ""), ScriptedTransport::answer(429, ""),
                        ScriptedTransport::answer(429, "")},
                       azure());
    limited.executor.advanceBy(Duration::seconds(1));
    EXPECT_EQ(limited.outcome(), "error: Azure OpenAI is rate limited or has no quota. Check your "
                                 "account before trying again. (HTTP 429)");
}

// No clock advance is needed, since the constructor has already brought the task to its first
// wait. The sender hands back the 429 here, and the layers above must still end as cancelled.
TEST(AzureRetry, CancelledDuringAWaitEndsCancelled) {
    Generation run(
        {ScriptedTransport::answer(429, ""), ScriptedTransport::answer(200, answer("x"))}, azure());
    run.handle.cancel();
    run.executor.runUntilIdle();
    EXPECT_EQ(run.outcome(), "cancelled");
    EXPECT_EQ(run.sendTimes().size(), 1u);
}

// No polishing generator is involved, so AzureOpenAIGenerator itself has to turn the cancelled
// wait into Cancelled.
TEST(AzureRetry, PlainModeAlsoEndsCancelled) {
    ManualExecutor executor;
    auto transport = std::make_shared<ScriptedTransport>(std::vector{
        ScriptedTransport::answer(429, ""), ScriptedTransport::answer(200, answer("x"))});
    AzureOpenAIGenerator generator(AzureOpenAIConfig("https://res.openai.azure.com", "k", "d", "v"),
                                   transport, 0, RetryPolicy::onlinePolishing(), false, 8);
    Handle<std::string> handle = spawn(executor, generator.generate("s", "u", "raw"));
    executor.runUntilIdle();
    handle.cancel();
    executor.runUntilIdle();
    EXPECT_THROW(handle.get(), Cancelled);
}

} // namespace
} // namespace orlune
