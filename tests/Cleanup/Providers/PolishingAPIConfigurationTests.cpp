#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"
#include "Core/Base/Sha256.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace orlune {
namespace {

using P = PolishingProvider;

TEST(PolishingProvider, TableOfFixedValues) {
    struct Row {
        P provider;
        const char* raw;
        const char* name;
        const char* model;
        double timeout;
        bool server;
    };
    const Row rows[] = {
        {P::azureOpenAI, "azureOpenAI", "Azure OpenAI", "gpt-5", 8, false},
        {P::openAI, "openAI", "OpenAI", "gpt-5", 15, false},
        {P::gemini, "gemini", "Gemini", "gemini-2.5-pro", 15, false},
        {P::anthropic, "anthropic", "Anthropic", "claude-sonnet-4-5", 15, false},
        {P::openRouter, "openRouter", "OpenRouter", "openai/gpt-5", 15, false},
        {P::zAI, "zAI", "Z.ai", "glm-4.6", 15, false},
        {P::qwen, "qwen", "Qwen", "qwen-plus", 15, false},
        {P::ollama, "ollama", "Ollama", "llama3.1", 30, true},
        {P::llamaCPP, "llamaCPP", "llama.cpp", "your-loaded-model", 30, true},
        {P::custom, "custom", "Custom", "your-model", 30, true},
    };
    const auto all = allCases<P>();
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(all[i], row.provider);
        EXPECT_EQ(rawValue(row.provider), row.raw);
        EXPECT_EQ(fromRaw<P>(row.raw), row.provider);
        EXPECT_EQ(displayName(row.provider), row.name);
        EXPECT_EQ(defaultModel(row.provider), row.model);
        EXPECT_EQ(defaultTimeoutSeconds(row.provider), row.timeout);
        EXPECT_EQ(isServer(row.provider), row.server);
        EXPECT_EQ(requiresAPIKey(row.provider), !row.server);
        // The engine cases follow the providers after the two on-device engines.
        EXPECT_EQ(static_cast<int>(polishEngine(row.provider)), static_cast<int>(i) + 2);
        EXPECT_EQ(rawValue(polishEngine(row.provider)), row.raw);
    }
    EXPECT_EQ(fromRaw<P>("OpenAI"), std::nullopt);
    EXPECT_EQ(fromRaw<P>(" openAI"), std::nullopt);
    EXPECT_EQ(defaultEndpoint(P::azureOpenAI), "");
    EXPECT_EQ(defaultEndpoint(P::qwen), "");
    EXPECT_EQ(defaultEndpoint(P::custom), "");
}

struct ValidationCase {
    const char* label;
    P provider;
    const char* endpoint;
    const char* model;
    const char* apiVersion;
    double timeout;
    std::optional<std::string> message;
};

std::ostream& operator<<(std::ostream& os, const ValidationCase& c) {
    return os << c.label;
}

class Validation : public testing::TestWithParam<ValidationCase> {};

TEST_P(Validation, ReportsTheFirstProblem) {
    const auto& c = GetParam();
    EXPECT_EQ(PolishingAPIConfiguration(c.provider, c.endpoint, c.model, c.apiVersion, c.timeout)
                  .validationMessage(),
              c.message);
}

const std::optional<std::string> valid;
const char* const kTimeout = "Use a timeout between 5 and 120 seconds.";
const char* const kInvalidEndpoint = "Enter a valid endpoint.";
const char* const kWorkspace = "Enter the full workspace endpoint.";

INSTANTIATE_TEST_SUITE_P(
    Table, Validation,
    testing::Values(
        ValidationCase{"openAIDefaults", P::openAI, "", "gpt-5", "", 15, valid},
        ValidationCase{"customNeedsEndpoint", P::custom, "", "m", "", 30, "Enter an endpoint."},
        ValidationCase{"azureNeedsEndpoint", P::azureOpenAI, " ", "d", "v", 8,
                       "Enter an endpoint."},
        ValidationCase{"ollamaDefault", P::ollama, "", "llama3.1", "", 30, valid},
        ValidationCase{"lowestTimeout", P::openAI, "", "gpt-5", "", 5, valid},
        ValidationCase{"highestTimeout", P::openAI, "", "gpt-5", "", 120, valid},
        ValidationCase{"timeoutFirst", P::custom, "", "", "", 4.9, kTimeout},
        ValidationCase{"timeoutTooLong", P::azureOpenAI, "", "", "", 120.5, kTimeout},
        ValidationCase{"timeoutNaN", P::openAI, "", "gpt-5", "",
                       std::numeric_limits<double>::quiet_NaN(), kTimeout},
        ValidationCase{"azureModelFirst", P::azureOpenAI, "res.openai.azure.com", "", "", 8,
                       "Enter a model name."},
        ValidationCase{"azureVersion", P::azureOpenAI, "res.openai.azure.com", "d", "", 8,
                       "Enter an API version."},
        ValidationCase{"azureValid", P::azureOpenAI, "res.openai.azure.com", "d",
                       "2025-04-01-preview", 8, valid},
        ValidationCase{"qwenEmpty", P::qwen, "", "qwen-plus", "", 15, kWorkspace},
        ValidationCase{"qwenHostOnly", P::qwen, "https://dashscope.example", "qwen-plus", "", 15,
                       kWorkspace},
        ValidationCase{"qwenSlashOnly", P::qwen, "https://dashscope.example/", "qwen-plus", "", 15,
                       kWorkspace},
        ValidationCase{"qwenWithPath", P::qwen, "https://dashscope.example/compatible-mode/v1",
                       "qwen-plus", "", 15, valid},
        ValidationCase{"hostedOverHttp", P::openAI, "http://127.0.0.1:8080/v1", "gpt-5", "", 15,
                       kInvalidEndpoint},
        ValidationCase{"customPublicHttp", P::custom, "http://8.8.8.8/v1", "m", "", 30,
                       kInvalidEndpoint},
        ValidationCase{"customWithoutModel", P::custom, "http://localhost:8080", "", "", 30,
                       "Enter a model name."}));

TEST(PolishingAPIConfiguration, TrimsTextsAndTakesTheDefaultTimeout) {
    const PolishingAPIConfiguration c(P::anthropic, " https://api.anthropic.com/v1 \n", "\tclaude ",
                                      " x ");
    EXPECT_EQ(c.endpoint, "https://api.anthropic.com/v1");
    EXPECT_EQ(c.model, "claude");
    EXPECT_EQ(c.apiVersion, "x");
    EXPECT_EQ(c.timeoutSeconds, 15);
    // A given time-out is kept as it is; validation reports it.
    EXPECT_EQ(PolishingAPIConfiguration(P::openAI, "", "m", "", 500.0).timeoutSeconds, 500.0);
}

TEST(PolishingAPIConfiguration, CredentialAccountIsScopedToProviderAndServer) {
    const auto account = [](P provider, const char* endpoint) {
        return PolishingAPIConfiguration(provider, endpoint, "m", "v").credentialAccount();
    };
    const auto a = account(P::custom, "https://LLM.example.com/v1");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(*a, "orlune.polishing.custom." + sha256Hex("https://llm.example.com"));
    // Path, model and letter case of the host do not matter; port 443 is the same server.
    EXPECT_EQ(account(P::custom, "https://llm.example.com/other/path"), a);
    EXPECT_EQ(account(P::custom, "https://llm.example.com:443"), a);
    // Another port or provider is another key.
    EXPECT_NE(account(P::custom, "https://llm.example.com:8443/v1"), a);
    EXPECT_EQ(account(P::custom, "https://llm.example.com:8443/v1"),
              "orlune.polishing.custom." + sha256Hex("https://llm.example.com:8443"));
    EXPECT_NE(account(P::openAI, "https://llm.example.com/v1"), a);
    // A default endpoint has an account; an endpoint that does not normalise has none.
    EXPECT_EQ(account(P::openAI, ""),
              "orlune.polishing.openAI." + sha256Hex("https://api.openai.com"));
    EXPECT_EQ(account(P::custom, ""), std::nullopt);
    EXPECT_EQ(account(P::custom, "https://u:p@llm.example.com"), std::nullopt);
}

TEST(PolishingAPIConfiguration, OriginAndHostClasses) {
    const PolishingAPIConfiguration https(P::custom, "https://LLM.Example.com:443/v1", "m", "");
    EXPECT_EQ(https.endpointOrigin(), "https://llm.example.com");
    EXPECT_FALSE(https.usesLoopbackHost());
    EXPECT_FALSE(https.usesLocalNetworkHost());
    const PolishingAPIConfiguration ollama(P::ollama, "", "llama3.1", "");
    EXPECT_EQ(ollama.endpointOrigin(), "http://localhost:11434");
    EXPECT_TRUE(ollama.usesLoopbackHost());
    EXPECT_TRUE(ollama.usesLocalNetworkHost());
    const PolishingAPIConfiguration lan(P::custom, "http://192.168.4.2:8080", "m", "");
    EXPECT_FALSE(lan.usesLoopbackHost());
    EXPECT_TRUE(lan.usesLocalNetworkHost());
    const PolishingAPIConfiguration broken(P::custom, "", "m", "");
    EXPECT_EQ(broken.endpointOrigin(), std::nullopt);
    EXPECT_FALSE(broken.usesLocalNetworkHost());
}

} // namespace
} // namespace orlune
