/*
 * Checks the polishing generator from configuration to wire and back, with a loopback server that
 * records each request and plays back prepared answers. The parameterized golden cases fix the
 * URL, headers and body sent for each provider setup, while the tests built on exchange() cover
 * fallback between request shapes, error texts, answer unwrapping and key checks. Both go through
 * outcome(), which turns the expected exceptions into strings so that success and failure compare
 * alike. The server must be created before the client or generator that uses its address, and what
 * it received is read after the generation has ended.
 */
#include "Cleanup/ChatCompletions/AzureOpenAIGeneratorError.hpp"
#include "Cleanup/ChatCompletions/PolishingAPIGenerator.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "tests/Cleanup/Fakes/ProviderServer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orlune {
namespace {

using P = PolishingProvider;
using testsupport::LoopbackTransport;
using testsupport::ProviderServer;

// A structured answer in the OpenAI-compatible format.
std::string openAIAnswer(const std::string& text, bool changed = true) {
    // The payload is dumped to text first because the generator expects JSON inside the message's
    // content string, not a nested object.
    const nlohmann::json payload = {{"text", text}, {"changed", changed}};
    return nlohmann::json{
        {"choices", {{{"finish_reason", "stop"}, {"message", {{"content", payload.dump()}}}}}}}
        .dump();
}

// Anthropic's format carries the same payload text in a list of typed content blocks instead of
// "choices", which is why AnswersAreUnwrapped can use it as a malformed reply for OpenAI.
std::string anthropicAnswer(const std::string& text) {
    const nlohmann::json payload = {{"text", text}, {"changed", true}};
    return nlohmann::json{{"content", {{{"type", "text"}, {"text", payload.dump()}}}},
                          {"stop_reason", "end_turn"}}
        .dump();
}

// These two codes in a 400 reply make the generator try its next request shape for OpenAI. Other
// 400 codes, such as context_length_exceeded below, do not.
const std::string kUnsupportedValue = R"({"error": {"code": "unsupported_value"}})";
const std::string kUnsupportedParameter = R"({"error": {"code": "unsupported_parameter"}})";

// The answer, or "error: " + the user-facing text.
std::string outcome(PolishingAPIGenerator generator, std::string user = "hello there",
                    std::string rawFallback = "raw") {
    try {
        // The generator is this function's own copy, so it outlives the task, which runBlocking
        // finishes before returning. Exceptions other than the two types caught below escape and
        // fail the test.
        return runBlocking(
            generator.generate("Polish it.", std::move(user), std::move(rawFallback)));
    } catch (const PolishingAPIError& e) {
        return "error: " + e.message();
    } catch (const AzureOpenAIGeneratorError& e) {
        return "error: " + std::string(e.what());
    }
}

// A generator whose requests reach `server`: directly for the servers of the user's own, through
// the loopback transport (keeping path and query) for the hosted providers' https endpoints.
struct Client {
    std::shared_ptr<HTTPTransport> transport;
    // Points to the same object as transport but keeps its concrete type, so that tests can ask
    // for the intended URLs. Stays null for a direct client.
    std::shared_ptr<LoopbackTransport> redirect;

    Client(const ProviderServer& server, bool direct) {
        if (direct) {
            transport = std::make_shared<PrivateHTTPTransport>();
        } else {
            redirect = std::make_shared<LoopbackTransport>(server.url());
            transport = redirect;
        }
    }
};

// One provider setup and the request it must produce. The rows are filled in by position, so
// adding or moving a field means changing each row to match.
struct GoldenCase {
    // Also becomes the last part of the test's name, so it must be unique and contain only
    // characters GoogleTest allows there: letters, digits and underscores.
    const char* label;
    P provider;
    // "{server}" stands for the loopback fake's address.
    std::string endpoint;
    std::string model;
    // Left empty except for Azure, where it ends up in the query as api-version.
    std::string apiVersion;
    std::string key;
    std::string answer;
    // Where the request was meant to go (for the hosted providers) and what arrived.
    std::optional<std::string> intendedURL;
    // The path with its query, as the server sees it. In the Azure row the slash in "team/gpt"
    // must arrive as %2F, so that the model stays a single path segment.
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    // Headers that must be missing, chiefly so that a key is not also sent under another
    // provider's header name.
    std::vector<std::string> absentHeaders;
    // Compared as parsed JSON, so spacing and member order are free, but an extra or missing
    // member fails the case.
    std::string body;
};

// Lets GoogleTest print the label for a failing case instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const GoldenCase& c) {
    return os << c.label;
}

class GoldenRequest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRequest, SendsTheProvidersWireFormat) {
    const GoldenCase& c = GetParam();
    ProviderServer server({{200, c.answer}});
    // The placeholder alone decides the route: a row that has it talks to the server directly, and
    // a row without it goes through the loopback transport.
    const bool direct = c.endpoint.find("{server}") != std::string::npos;
    std::string endpoint = c.endpoint;
    if (direct) {
        // The 8 is the length of "{server}", so "{server}/v1" becomes the server's address
        // followed by /v1.
        endpoint.replace(endpoint.find("{server}"), 8, server.url());
    }
    Client client(server, direct);
    // The last argument is the token floor. With 0 it has no effect, and the 134 tokens in the
    // rows come from the length of the text alone.
    const PolishingAPIGenerator generator(
        PolishingAPIConfiguration(c.provider, endpoint, c.model, c.apiVersion), c.key,
        client.transport, 0);
    // Runs the whole generation, so the checks below see a finished request. The same result for
    // each row also shows that the provider's own answer format was unwrapped.
    EXPECT_EQ(outcome(generator), "Polished.");

    const auto received = server.received();
    // Guards front() against an empty list and rules out a second request.
    ASSERT_EQ(received.size(), 1u);
    const auto& request = received.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, c.target);
    // A row may set this only when its endpoint lacks the placeholder, because redirect is null
    // for direct clients and is dereferenced here.
    if (c.intendedURL) {
        ASSERT_EQ(client.redirect->intended().size(), 1u);
        EXPECT_EQ(client.redirect->intended().front().string(), *c.intendedURL);
    }
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    for (const auto& [name, value] : c.headers) {
        EXPECT_EQ(request.header(name), value) << name;
    }
    for (const auto& name : c.absentHeaders) {
        // header() gives nullopt for a header that did not arrive, which differs from one sent
        // with an empty value.
        EXPECT_EQ(request.header(name), std::nullopt) << name;
    }
    // Prints the raw body on failure, since the parsed form hides how it was written.
    EXPECT_EQ(request.json(), nlohmann::json::parse(c.body)) << request.body;
}

// "hello there" asks for 128 + 2 × max(1, 11 ÷ 3) = 134 tokens.
INSTANTIATE_TEST_SUITE_P(
    Providers, GoldenRequest,
    ::testing::Values(
        GoldenCase{"openAIReasoningModel",
                   P::openAI,
                   "",
                   "GPT-5.1",
                   "",
                   "sk-test\n",
                   openAIAnswer("Polished."),
                   "https://api.openai.com/v1/chat/completions",
                   "/v1/chat/completions",
                   {{"Authorization", "Bearer sk-test"}},
                   {"x-api-key"},
                   R"({"model": "GPT-5.1",
                       "messages": [{"role": "system", "content": "Polish it."},
                                    {"role": "user", "content": "hello there"}],
                       "max_completion_tokens": 134, "reasoning_effort": "none"})"},
        GoldenCase{"openAIOtherModel",
                   P::openAI,
                   "https://api.openai.com/v1/chat/completions",
                   "gpt-4o",
                   "",
                   "sk-test",
                   openAIAnswer("Polished."),
                   "https://api.openai.com/v1/chat/completions",
                   "/v1/chat/completions",
                   {{"Authorization", "Bearer sk-test"}},
                   {},
                   R"({"model": "gpt-4o",
                       "messages": [{"role": "system", "content": "Polish it."},
                                    {"role": "user", "content": "hello there"}],
                       "max_tokens": 134})"},
        GoldenCase{"openRouterReasoningName",
                   P::openRouter,
                   "",
                   "gpt-5.1",
                   "",
                   "or-key",
                   openAIAnswer("Polished."),
                   "https://openrouter.ai/api/v1/chat/completions",
                   "/api/v1/chat/completions",
                   {{"Authorization", "Bearer or-key"}},
                   {},
                   R"({"model": "gpt-5.1",
                       "messages": [{"role": "system", "content": "Polish it."},
                                    {"role": "user", "content": "hello there"}],
                       "max_tokens": 134})"},
        GoldenCase{"gemini",
                   P::gemini,
                   "",
                   "gemini-2.5-pro",
                   "",
                   "g-key",
                   openAIAnswer("Polished."),
                   "https://generativelanguage.googleapis.com/v1beta/openai/chat/completions",
                   "/v1beta/openai/chat/completions",
                   {{"Authorization", "Bearer g-key"}},
                   {},
                   R"({"model": "gemini-2.5-pro",
                       "messages": [{"role": "system", "content": "Polish it."},
                                    {"role": "user", "content": "hello there"}],
                       "max_tokens": 134})"},
        GoldenCase{"anthropic",
                   P::anthropic,
                   "https://api.anthropic.com/v1/messages",
                   "claude-sonnet-4-5",
                   "",
                   "ant-key",
                   anthropicAnswer("Polished."),
                   "https://api.anthropic.com/v1/messages",
                   "/v1/messages",
                   {{"x-api-key", "ant-key"}, {"anthropic-version", "2023-06-01"}},
                   {"Authorization"},
                   R"({"model": "claude-sonnet-4-5", "system": "Polish it.", "max_tokens": 134,
                       "messages": [{"role": "user",
                                     "content": [{"type": "text", "text": "hello there"}]}]})"},
        GoldenCase{"azureDeployment",
                   P::azureOpenAI,
                   "https://res.openai.azure.com/openai/deployments/old/chat/completions",
                   "team/gpt",
                   "2025-04-01-preview",
                   "az-key",
                   openAIAnswer("Polished."),
                   "https://res.openai.azure.com/openai/deployments/team%2Fgpt/chat/"
                   "completions?api-version=2025-04-01-preview",
                   "/openai/deployments/team%2Fgpt/chat/completions?api-version=2025-04-01-preview",
                   {{"api-key", "az-key"}},
                   {"Authorization"},
                   R"({"messages": [{"role": "system", "content": "Polish it."},
                                    {"role": "user", "content": "hello there"}],
                       "response_format": {"type": "json_object"},
                       "max_completion_tokens": 134, "reasoning_effort": "minimal"})"},
        GoldenCase{"ollamaWithoutKey",
                   P::ollama,
                   "{server}/v1",
                   "llama3.1",
                   "",
                   "",
                   openAIAnswer("Polished."),
                   std::nullopt,
                   "/v1/chat/completions",
                   {},
                   {"Authorization", "x-api-key", "api-key"},
                   R"({"model": "llama3.1",
                       "messages": [{"role": "system", "content": "Polish it."},
                                    {"role": "user", "content": "hello there"}],
                       "max_tokens": 134})"},
        GoldenCase{"customLocalServerWithKey",
                   P::custom,
                   "{server}",
                   "local",
                   "",
                   "lan-key",
                   openAIAnswer("Polished."),
                   std::nullopt,
                   "/chat/completions",
                   {{"Authorization", "Bearer lan-key"}},
                   {},
                   R"({"model": "local",
                       "messages": [{"role": "system", "content": "Polish it."},
                                    {"role": "user", "content": "hello there"}],
                       "max_tokens": 134})"}),
    [](const ::testing::TestParamInfo<GoldenCase>& p) { return p.param.label; });

// The defaults describe an OpenAI reasoning model, the setup with the most request shapes to fall
// back through.
struct Exchange {
    // May hold fewer answers than there are requests: OpenAIRejectingEveryShape relies on one
    // scripted 400 answering all three.
    std::vector<ProviderServer::Answer> answers;
    P provider = P::openAI;
    std::string model = "gpt-5";
};

// Runs one generation of `provider` against the fake and returns its outcome and what the
// fake received.
std::pair<std::string, std::vector<ProviderServer::Received>>
exchange(const Exchange& e, std::string key = "k", std::string raw = "raw") {
    ProviderServer server(e.answers);
    // Always takes the loopback route, because the configuration below has an empty endpoint and
    // so uses the provider's own https address.
    Client client(server, false);
    const PolishingAPIGenerator generator(PolishingAPIConfiguration(e.provider, "", e.model, ""),
                                          key, client.transport, 0);
    std::string result = outcome(generator, "hello there", std::move(raw));
    // Takes the recorded requests out before the server is destroyed at the end of this function.
    return {result, server.received()};
}

// Each rejection drops to a plainer shape. The first request has max_completion_tokens and
// reasoning_effort, the second loses the effort, and the third uses max_tokens instead. Either
// unsupported code moves on to the next shape, and the budget of 134 stays the same throughout.
TEST(PolishingAPIGenerator, OpenAIFallsBackThroughTheShapesOnUnsupportedRejections) {
    const auto [result, received] = exchange(
        {{{400, kUnsupportedValue}, {400, kUnsupportedParameter}, {200, openAIAnswer("Done.")}}});
    EXPECT_EQ(result, "Done.");
    ASSERT_EQ(received.size(), 3u);
    const auto first = received[0].json();
    EXPECT_EQ(first["max_completion_tokens"], 134);
    // For "gpt-5" the effort is "minimal", whereas the golden row for "GPT-5.1" expects "none", so
    // the value depends on the model name.
    EXPECT_EQ(first["reasoning_effort"], "minimal");
    const auto second = received[1].json();
    EXPECT_EQ(second["max_completion_tokens"], 134);
    EXPECT_FALSE(second.contains("reasoning_effort"));
    const auto third = received[2].json();
    EXPECT_EQ(third["max_tokens"], 134);
    EXPECT_FALSE(third.contains("max_completion_tokens"));
    EXPECT_FALSE(third.contains("reasoning_effort"));
}

TEST(PolishingAPIGenerator, OpenAIRejectingEveryShapeFailsWithTheFormatsText) {
    const auto [result, received] = exchange({{{400, kUnsupportedValue}}});
    // This text replaces the usual one for status 400 once the last shape has been rejected.
    EXPECT_EQ(result, "error: The model rejected the supported request formats. Check its "
                      "chat-completions support. (HTTP 400)");
    EXPECT_EQ(received.size(), 3u);
    // A model that is not a reasoning model has two shapes.
    EXPECT_EQ(exchange({{{400, kUnsupportedParameter}}, P::openAI, "gpt-4o"}).second.size(), 2u);
}

TEST(PolishingAPIGenerator, OnlyOpenAITriesAnotherShape) {
    // The code is one that would make OpenAI try again. Gemini must report the ordinary text for
    // status 400 after a single request.
    const auto [result, received] =
        exchange({{{400, kUnsupportedParameter}}, P::gemini, "gemini-2.5-pro"});
    EXPECT_EQ(result, "error: Gemini rejected the request. Check the model and connection "
                      "settings. (HTTP 400)");
    EXPECT_EQ(received.size(), 1u);
}

TEST(PolishingAPIGenerator, StatusesBecomeTheirTexts) {
    struct Row {
        int status;
        std::string body;
        std::string text;
    };
    // The texts depend on the status and the provider, not on the reply's own wording. In the 401
    // row the provider's message quotes the key, and the expected text leaves it out.
    const std::vector<Row> rows{
        {401, R"({"error": {"message": "Incorrect API key provided: sk-test"}})",
         "error: Authentication failed. Check the API key and endpoint. (HTTP 401)"},
        {400, R"({"error": {"code": "context_length_exceeded"}})",
         "error: OpenAI rejected the request. Check the model and connection settings. (HTTP "
         "400)"},
        {404, "", "error: The endpoint or model could not be found. (HTTP 404)"},
        {500, "<html>oops</html>",
         "error: OpenAI is unavailable right now. Try again shortly. (HTTP 500)"},
        {302, "",
         "error: The endpoint redirected the request. Enter its final address in "
         "Connection settings. (HTTP 302)"},
    };
    for (const Row& row : rows) {
        const auto [result, received] = exchange({{{row.status, row.body}}});
        EXPECT_EQ(result, row.text) << row.status;
        // None of these replies may lead to a second request, neither with another shape nor as a
        // retry inside generate().
        EXPECT_EQ(received.size(), 1u) << row.status;
    }
}

TEST(PolishingAPIGenerator, AnswersAreUnwrapped) {
    // With "changed" false the answer's text is ignored and the raw fallback is returned as it was
    // passed in, surrounding spaces included.
    EXPECT_EQ(exchange({{{200, openAIAnswer("ignored", false)}}}, "k", " the raw text ").first,
              " the raw text ");
    // An empty list of choices has its own text, while a reply without the "choices" member, as in
    // the Anthropic case below, counts as malformed.
    EXPECT_EQ(exchange({{{200, "{\"choices\": []}"}}}).first,
              "error: The provider returned no choices.");
    EXPECT_EQ(exchange({{{200, "not json"}}}).first,
              "error: The provider returned malformed response JSON.");
    EXPECT_EQ(exchange({{{200, anthropicAnswer("ok")}}}).first,
              "error: The provider returned malformed response JSON.");
    // A blank text is an error even though "changed" is true; the raw fallback does not step in.
    EXPECT_EQ(exchange({{{200, openAIAnswer(" ")}}}).first,
              "error: OpenAI returned an empty polish.");
}

TEST(PolishingAPIGenerator, KeyProblemsAreReportedBeforeAnythingIsSent) {
    EXPECT_EQ(exchange({{{200, openAIAnswer("x")}}}, "").first, "error: Enter an API key.");
    // Each call to exchange() starts a new server, so this repeats the generation just to look at
    // its requests.
    EXPECT_TRUE(exchange({{{200, openAIAnswer("x")}}}, "").second.empty());
    const auto [spaced, sent] = exchange({{{200, openAIAnswer("x")}}}, "sk-ab cd");
    EXPECT_EQ(spaced, "error: Remove spaces and line breaks from the API key.");
    EXPECT_TRUE(sent.empty());
    // A line break inside the key is refused just like a space. Only white space at the ends is
    // forgiven, as the next case shows.
    EXPECT_EQ(exchange({{{200, openAIAnswer("x")}}}, "sk-ab\ncd").first,
              "error: Remove spaces and line breaks from the API key.");
    // Surrounding white space is trimmed at construction.
    const auto [trimmed, received] = exchange({{{200, openAIAnswer("Fine.")}}}, "  sk-ab\r\n");
    EXPECT_EQ(trimmed, "Fine.");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].header("Authorization"), "Bearer sk-ab");
}

TEST(PolishingAPIGenerator, InvalidConfigurationsSendNothing) {
    // One server serves both generators and would answer either with success, so the empty list at
    // the end proves that neither sent anything.
    ProviderServer server({{200, openAIAnswer("x")}});
    const auto transport = std::make_shared<PrivateHTTPTransport>();
    // The server's address uses plain http, which the golden cases accept for Ollama and custom
    // servers but which is no valid endpoint for a hosted provider.
    const PolishingAPIGenerator hostedOverHTTP(
        PolishingAPIConfiguration(P::openAI, server.url("/v1"), "gpt-5", ""), "k", transport, 0);
    EXPECT_EQ(outcome(hostedOverHTTP), "error: Enter a valid endpoint.");
    // The 2.0 is the timeout in seconds, below the minimum of 5. The endpoint is valid here, so
    // the timeout is the only reason to refuse.
    const PolishingAPIGenerator noTimeout(
        PolishingAPIConfiguration(P::ollama, server.url("/v1"), "m", "", 2.0), "", transport, 0);
    EXPECT_EQ(outcome(noTimeout), "error: Use a timeout between 5 and 120 seconds.");
    EXPECT_TRUE(server.received().empty());
}

TEST(PolishingAPIGenerator, TokenFloorRaisesTheBudget) {
    ProviderServer server({{200, openAIAnswer("x")}});
    const PolishingAPIGenerator generator(
        PolishingAPIConfiguration(P::custom, server.url(), "m", ""), "",
        std::make_shared<PrivateHTTPTransport>(), 1024);
    // By the formula above, 9000 characters would ask for 128 + 2 × 3000 = 6128 tokens. The 4096
    // expected below is therefore an upper limit on the budget.
    EXPECT_EQ(outcome(generator, std::string(9000, 'a')), "x");
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].json()["max_tokens"], 4096);
    EXPECT_EQ(generator.retryPolicy(), RetryPolicy::onlinePolishing());
}

} // namespace
} // namespace orlune
