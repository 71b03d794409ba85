#include "Cleanup/ChatCompletions/AzureOpenAIGenerator.hpp"
#include "Cleanup/ChatCompletions/AzureOpenAIGeneratorError.hpp"
#include "Cleanup/ChatCompletions/PolishingAPIError.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Log/LogCapture.hpp"
#include "tests/Cleanup/Fakes/ProviderServer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orlune {
namespace {

using testsupport::LoopbackTransport;
using testsupport::ProviderServer;

std::string contentAnswer(const std::string& content, const std::string& finish = "stop") {
    return nlohmann::json{
        {"choices", {{{"finish_reason", finish}, {"message", {{"content", content}}}}}}}
        .dump();
}

const std::string kUnsupportedParameter = R"({"error": {"code": "unsupported_parameter"}})";

struct AzureRun {
    std::string result;
    std::vector<ProviderServer::Received> received;
    std::vector<URL> intended;
};

AzureRun runAzure(std::vector<ProviderServer::Answer> answers, bool structured,
                  AzureOpenAIConfig config = AzureOpenAIConfig("https://res.openai.azure.com/",
                                                               "az-key", "chat", "2024-10-21")) {
    ProviderServer server(std::move(answers));
    auto transport = std::make_shared<LoopbackTransport>(server.url());
    AzureOpenAIGenerator generator(std::move(config), transport, 0, RetryPolicy::onlinePolishing(),
                                   structured, 8);
    AzureRun run;
    try {
        run.result = runBlocking(generator.generate("Polish it.", "hello there", "raw text"));
    } catch (const AzureOpenAIGeneratorError& e) {
        run.result = "azure error: " + std::string(e.what());
    } catch (const PolishingAPIError& e) {
        run.result = "polishing error: " + e.message();
    }
    run.received = server.received();
    run.intended = transport->intended();
    return run;
}

TEST(AzureOpenAIGenerator, FallsBackThroughItsThreeShapes) {
    const AzureRun run = runAzure({{400, kUnsupportedParameter},
                                   {400, kUnsupportedParameter},
                                   {200, contentAnswer(R"({"text": "Done.", "changed": true})")}},
                                  false);
    EXPECT_EQ(run.result, "Done.");
    ASSERT_EQ(run.received.size(), 3u);
    ASSERT_EQ(run.intended.size(), 3u);
    EXPECT_EQ(run.intended[0].string(), "https://res.openai.azure.com/openai/deployments/chat/"
                                        "chat/completions?api-version=2024-10-21");
    for (const auto& request : run.received) {
        EXPECT_EQ(request.target,
                  "/openai/deployments/chat/chat/completions?api-version=2024-10-21");
        EXPECT_EQ(request.header("api-key"), "az-key");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Authorization"), std::nullopt);
    }
    const nlohmann::json messages = nlohmann::json::parse(
        R"([{"role": "system", "content": "Polish it."}, {"role": "user", "content": "hello there"}])");
    const nlohmann::json format = {{"type", "json_object"}};
    EXPECT_EQ(run.received[0].json(), (nlohmann::json{{"messages", messages},
                                                      {"response_format", format},
                                                      {"max_completion_tokens", 134},
                                                      {"reasoning_effort", "minimal"}}));
    EXPECT_EQ(run.received[1].json(), (nlohmann::json{{"messages", messages},
                                                      {"response_format", format},
                                                      {"max_completion_tokens", 134}}));
    EXPECT_EQ(run.received[2].json(), (nlohmann::json{{"messages", messages},
                                                      {"response_format", format},
                                                      {"max_tokens", 134},
                                                      {"temperature", 0.2}}));
}

TEST(AzureOpenAIGenerator, ThreeRejectionsFailWithTheBadRequestText) {
    const AzureRun run = runAzure({{400, kUnsupportedParameter}}, true);
    EXPECT_EQ(run.result, "azure error: Azure OpenAI rejected the request. Check the model and "
                          "connection settings. (HTTP 400)");
    EXPECT_EQ(run.received.size(), 3u);
}

TEST(AzureOpenAIGenerator, OtherRefusalsFailAtOnce) {
    const AzureRun badRequest =
        runAzure({{400, R"({"error": {"code": "DeploymentNotFound"}})"}}, true);
    EXPECT_EQ(badRequest.received.size(), 1u);
    EXPECT_EQ(badRequest.result, "azure error: Azure OpenAI rejected the request. Check the model "
                                 "and connection settings. (HTTP 400)");
    const AzureRun unauthorised = runAzure({{401, ""}}, true);
    EXPECT_EQ(unauthorised.received.size(), 1u);
    EXPECT_EQ(unauthorised.result,
              "azure error: Authentication failed. Check the API key and endpoint. (HTTP 401)");
    const AzureRun slow = runAzure({{408, ""}}, false);
    EXPECT_EQ(slow.result, "azure error: Azure OpenAI took too long to respond. (HTTP 408)");
}

TEST(AzureOpenAIGenerator, PlainAndStructuredAnswers) {
    EXPECT_EQ(runAzure({{200, contentAnswer("Here is the polished text: The meeting is at noon.")}},
                       false)
                  .result,
              "The meeting is at noon.");
    EXPECT_EQ(runAzure({{200, contentAnswer(R"({"text": "x", "changed": false})")}}, false).result,
              "raw text");
    EXPECT_EQ(runAzure({{200, contentAnswer("")}}, false).result,
              "azure error: Azure OpenAI returned an invalid response.");
    EXPECT_EQ(runAzure({{200, contentAnswer(R"({"text": "x", "changed": false})")}}, true).result,
              "raw text");
    EXPECT_EQ(runAzure({{200, contentAnswer(R"({"text": "x", "changed": true})", "length")}}, true)
                  .result,
              "polishing error: The provider did not finish a usable text response.");
    EXPECT_EQ(runAzure({{200, contentAnswer("A sentence.")}}, true).result,
              "polishing error: Azure OpenAI returned malformed JSON.");
}

TEST(AzureOpenAIGenerator, IncompleteConfigurationLogsWhichPartsArePresent) {
    LogCapture capture;
    const AzureRun run =
        runAzure({{200, contentAnswer("x")}}, true,
                 AzureOpenAIConfig("https://res.openai.azure.com", "", "chat", "v"));
    EXPECT_EQ(run.result, "azure error: Azure OpenAI is not fully configured.");
    EXPECT_TRUE(run.received.empty());
    const auto records = capture.records("cleanup");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::error);
    EXPECT_EQ(records[0].message,
              "Azure not configured — endpoint:1 key:0 deployment:1 apiVersion:1");
}

TEST(AzureOpenAIGenerator, TheKeyIsNeverLogged) {
    LogCapture capture;
    (void)runAzure({{200, contentAnswer("x")}}, true,
                   AzureOpenAIConfig("", "secret-key-123", "chat", "v"));
    for (const auto& record : capture.records()) {
        EXPECT_EQ(record.message.find("secret-key-123"), std::string::npos) << record.message;
    }
}

} // namespace
} // namespace orlune
