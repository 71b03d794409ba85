#include "Cleanup/Providers/AzureOpenAIConfig.hpp"
#include "Cleanup/Providers/EndpointNormalization.hpp"
#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace orlune {
namespace {

using P = PolishingProvider;

struct BaseCase {
    P provider;
    const char* endpoint;
    // Nothing: refused.
    std::optional<std::string> base;
};

std::ostream& operator<<(std::ostream& os, const BaseCase& c) {
    return os << rawValue(c.provider) << " \"" << c.endpoint << '"';
}

class BaseURL : public testing::TestWithParam<BaseCase> {};

TEST_P(BaseURL, NormalisesOrRefuses) {
    const auto& c = GetParam();
    const auto url = EndpointNormalization::normalizedURL(c.endpoint, c.provider);
    if (c.base) {
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->string(), *c.base);
    } else {
        EXPECT_FALSE(url.has_value()) << url->string();
    }
}

const std::optional<std::string> refused;

INSTANTIATE_TEST_SUITE_P(
    Table, BaseURL,
    testing::Values(
        // Default schemes: plain http only for a server of the user's own on a local host.
        BaseCase{P::ollama, "localhost:11434", "http://localhost:11434/v1"},
        BaseCase{P::custom, "box.local:8080/v1", "http://box.local:8080/v1"},
        BaseCase{P::custom, "gpubox:8080", "http://gpubox:8080"},
        BaseCase{P::openAI, "localhost:11434", "https://localhost:11434/v1"},
        BaseCase{P::openAI, "api.openai.com/v1", "https://api.openai.com/v1"},
        BaseCase{P::custom, "llm.example.com", "https://llm.example.com"},
        // Plain http: local-network hosts of the server providers only.
        BaseCase{P::custom, "http://192.168.1.20:8080", "http://192.168.1.20:8080"},
        BaseCase{P::custom, "http://10.0.0.7/v1", "http://10.0.0.7/v1"},
        BaseCase{P::llamaCPP, "http://[fd00::5]:8080", "http://[fd00::5]:8080/v1"},
        BaseCase{P::custom, "http://8.8.8.8:8080", refused},
        BaseCase{P::custom, "http://llm.example.com", refused},
        BaseCase{P::openAI, "http://127.0.0.1:8080/v1", refused},
        BaseCase{P::anthropic, "http://localhost/v1", refused},
        // Other schemes, credentials, queries and fragments.
        BaseCase{P::custom, "ftp://box.local/v1", refused},
        BaseCase{P::custom, "https://user:pw@llm.example.com", refused},
        BaseCase{P::custom, "https://user@llm.example.com", refused},
        BaseCase{P::custom, "https://llm.example.com/v1?", refused},
        BaseCase{P::custom, "https://llm.example.com/v1?key=1", refused},
        BaseCase{P::custom, "https://llm.example.com/v1#", refused},
        BaseCase{P::custom, "https://", refused},
        BaseCase{P::custom, "https://llm%2Eexample.com", refused},
        // Unspecified and disguised numeric hosts.
        BaseCase{P::custom, "http://0.0.0.0:8080", refused},
        BaseCase{P::custom, "http://[::]:8080", refused},
        BaseCase{P::custom, "http://127.1:8080", refused},
        BaseCase{P::custom, "http://010.0.0.1", refused},
        BaseCase{P::custom, "https://2130706433", refused},
        BaseCase{P::custom, "https://0x7f000001", refused},
        BaseCase{P::custom, "https://1.2.3", refused},
        BaseCase{P::custom, "http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        BaseCase{P::custom, "http://[::1]:8080", "http://[::1]:8080"},
        // Ports.
        BaseCase{P::custom, "https://llm.example.com:0", refused},
        BaseCase{P::custom, "https://llm.example.com:65536", refused},
        BaseCase{P::custom, "https://llm.example.com:443/v1", "https://llm.example.com/v1"},
        BaseCase{P::custom, "http://localhost:80", "http://localhost"},
        BaseCase{P::custom, "https://llm.example.com:80", "https://llm.example.com:80"},
        BaseCase{P::custom, "http://localhost:443", "http://localhost:443"},
        // Letter case: scheme and host lower-cased, path kept.
        BaseCase{P::custom, "HTTPS://LLM.Example.COM/V1", "https://llm.example.com/V1"},
        // Paths.
        BaseCase{P::openAI, "https://api.openai.com/v1/chat/completions/",
                 "https://api.openai.com/v1"},
        BaseCase{P::custom, "https://h.example/V1/Chat/Completions", "https://h.example/V1"},
        BaseCase{P::custom, "https://h.example//v1///", "https://h.example/v1"},
        BaseCase{P::anthropic, "https://api.anthropic.com/v1/messages",
                 "https://api.anthropic.com/v1"},
        BaseCase{P::openAI, "https://api.openai.com", "https://api.openai.com/v1"},
        BaseCase{P::openAI, "https://api.openai.com/chat/completions", "https://api.openai.com/v1"},
        BaseCase{P::qwen, "https://dashscope.example/", "https://dashscope.example"},
        BaseCase{P::azureOpenAI,
                 "https://res.openai.azure.com/openai/deployments/x/chat/completions",
                 "https://res.openai.azure.com"},
        BaseCase{P::azureOpenAI, "https://res.openai.azure.com/openai",
                 "https://res.openai.azure.com"},
        BaseCase{P::azureOpenAI, "https://res.openai.azure.com/openai/v1",
                 "https://res.openai.azure.com"},
        BaseCase{P::azureOpenAI, "https://gw.example/proxy/openai/deployments/x",
                 "https://gw.example/proxy"},
        BaseCase{P::azureOpenAI, "https://gw.example/OpenAI", "https://gw.example/OpenAI"},
        // Empty endpoints take the provider's default.
        BaseCase{P::gemini, "", "https://generativelanguage.googleapis.com/v1beta/openai"},
        BaseCase{P::zAI, "  ", "https://api.z.ai/api/paas/v4"}, BaseCase{P::custom, "", refused}));

struct RequestCase {
    P provider;
    const char* endpoint;
    const char* model;
    const char* apiVersion;
    std::optional<std::string> request;
};

class RequestURL : public testing::TestWithParam<RequestCase> {};

TEST_P(RequestURL, AddsTheFamilysPath) {
    const auto& c = GetParam();
    const auto url =
        PolishingAPIConfiguration(c.provider, c.endpoint, c.model, c.apiVersion).requestURL();
    if (c.request) {
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->string(), *c.request);
    } else {
        EXPECT_FALSE(url.has_value()) << url->string();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestURL,
    testing::Values(
        RequestCase{P::gemini, "", "gemini-2.5-pro", "",
                    "https://generativelanguage.googleapis.com/v1beta/openai/chat/completions"},
        RequestCase{P::custom, "llm.example.com", "m", "",
                    "https://llm.example.com/chat/completions"},
        RequestCase{P::anthropic, "", "claude", "", "https://api.anthropic.com/v1/messages"},
        RequestCase{P::ollama, "", "llama3.1", "", "http://localhost:11434/v1/chat/completions"},
        RequestCase{P::openRouter, "", "openai/gpt-5", "",
                    "https://openrouter.ai/api/v1/chat/completions"},
        RequestCase{P::azureOpenAI, "res.openai.azure.com", "team/gpt", "2025-04-01-preview",
                    "https://res.openai.azure.com/openai/deployments/team%2Fgpt/chat/"
                    "completions?api-version=2025-04-01-preview"},
        RequestCase{P::azureOpenAI, "res.openai.azure.com", "gpt", "", refused},
        RequestCase{P::openAI, "", "", "", refused}));

TEST(AzureOpenAIConfig, BuildsTheDeploymentURLWithOneQueryItem) {
    const AzureOpenAIConfig config(" myres.openai.azure.com/// ", " k \n", "a b/c", "2024-10 &x=1");
    EXPECT_EQ(config.resourceEndpoint, "myres.openai.azure.com///");
    EXPECT_EQ(config.apiKey, "k");
    ASSERT_TRUE(config.isConfigured());
    const auto url = config.chatCompletionsURL();
    ASSERT_TRUE(url.has_value());
    // The version cannot add a query item of its own.
    EXPECT_EQ(url->string(), "https://myres.openai.azure.com/openai/deployments/a%20b%2Fc/chat/"
                             "completions?api-version=2024-10%20%26x%3D1");
    EXPECT_FALSE(AzureOpenAIConfig("https://r", "", "d", "v").chatCompletionsURL().has_value());
    EXPECT_EQ(AzureOpenAIConfig("HTTP://r.local", "k", "d", "v").chatCompletionsURL()->string(),
              "HTTP://r.local/openai/deployments/d/chat/completions?api-version=v");
}

struct HostCase {
    const char* host;
    bool local;
    bool loopback;
};

class HostClasses : public testing::TestWithParam<HostCase> {};

TEST_P(HostClasses, ClassifyLocalAndLoopbackHosts) {
    const auto& c = GetParam();
    EXPECT_EQ(EndpointNormalization::isLocalNetworkHost(c.host), c.local) << c.host;
    EXPECT_EQ(EndpointNormalization::isLoopbackHost(c.host), c.loopback) << c.host;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostClasses,
    testing::Values(HostCase{"localhost", true, true}, HostCase{"LOCALHOST", true, true},
                    HostCase{"127.8.9.10", true, true}, HostCase{"[::1]", true, true},
                    HostCase{"printer.local", true, false}, HostCase{"gpubox", true, false},
                    HostCase{"10.1.2.3", true, false}, HostCase{"172.16.0.1", true, false},
                    HostCase{"172.31.255.1", true, false}, HostCase{"172.32.0.1", false, false},
                    HostCase{"192.168.0.9", true, false}, HostCase{"169.254.1.1", true, false},
                    HostCase{"[fc00::1]", true, false}, HostCase{"fe80::1", true, false},
                    HostCase{"2001:db8::1", false, false}, HostCase{"8.8.8.8", false, false},
                    HostCase{"api.openai.com", false, false}));

TEST(EndpointNormalization, PathHelpers) {
    EXPECT_EQ(EndpointNormalization::collapsedPath(""), "");
    EXPECT_EQ(EndpointNormalization::collapsedPath("/"), "");
    EXPECT_EQ(EndpointNormalization::collapsedPath("///"), "");
    EXPECT_EQ(EndpointNormalization::collapsedPath("//a//B/"), "/a/B");
    EXPECT_EQ(EndpointNormalization::joinedRequestPath("", ""), "/");
    EXPECT_EQ(EndpointNormalization::joinedRequestPath("/v1/", "/chat/completions"),
              "/v1/chat/completions");
    EXPECT_EQ(EndpointNormalization::joinedRequestPath("", "messages"), "/messages");
    using Port = EndpointNormalization::Port;
    EXPECT_EQ(EndpointNormalization::normalizedPort(std::nullopt, "https"), Port{});
    EXPECT_EQ(EndpointNormalization::normalizedPort(443, "https"), Port{});
    EXPECT_EQ(EndpointNormalization::normalizedPort(443, "http"), (Port{true, 443}));
    EXPECT_FALSE(EndpointNormalization::normalizedPort(0, "https").valid);
    EXPECT_FALSE(EndpointNormalization::normalizedPort(65536, "https").valid);
}

} // namespace
} // namespace orlune
