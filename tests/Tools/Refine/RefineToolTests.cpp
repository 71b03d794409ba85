#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"
#include "tests/Support/Process/RunShell.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace orlune {
namespace {

struct ToolRun {
    int exitCode = -1;
    std::string output;
};

// A file of this test's own: ctest runs the tests of one executable side by side.
std::filesystem::path testFile(const std::string& suffix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::path(::testing::TempDir()) /
           (std::string("refine-") + info->name() + "-" + suffix);
}

// Runs the tool with `input` on standard input; the arguments and the environment settings put
// in front (`environment`, "NAME=value ...") are fixed by the tests. With `withErrors` the
// output holds standard error too.
ToolRun runTool(const std::string& arguments, const std::string& input,
                const std::string& environment = "", bool withErrors = false) {
    const auto inputFile = testFile("input.txt");
    std::ofstream(inputFile) << input;
    const std::string command = environment + " '" + ORLUNE_REFINE_TOOL + "' " + arguments +
                                " < '" + inputFile.string() + "' " +
                                (withErrors ? "2>&1" : "2>/dev/null");
    testsupport::ShellRun shell = testsupport::runShell(command);
    ToolRun run;
    run.exitCode = shell.exitCode;
    run.output = std::move(shell.output);
    return run;
}

TEST(RefineTool, CleansStandardInputAndListsTheStages) {
    const ToolRun run = runTool("", "um so it costs twelve dollars fifty cents\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "so it costs $12.50\napplied stages: disfluency, entities, whitespace\n");
}

TEST(RefineTool, UsesTheVocabularyFile) {
    const auto vocabulary = testFile("vocabulary.json");
    std::ofstream(vocabulary) << R"({"words": [{"term": "Kubernetes"}],
                                     "snippets": [{"shortcut": "/sig", "expansion": "Best, Ada"}]})";
    const ToolRun run = runTool("--vocabulary '" + vocabulary.string() + "'",
                                "deploy it on kubernetes slash sig\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Kubernetes"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Best, Ada"), std::string::npos) << run.output;
}

TEST(RefineTool, RefusesBadInputWithExitCodeTwo) {
    const auto broken = testFile("broken.json");
    std::ofstream(broken) << "{bad";
    EXPECT_EQ(runTool("--vocabulary '" + broken.string() + "'", "hi\n").exitCode, 2);
    EXPECT_EQ(runTool("--style nonsense", "hi\n").exitCode, 2);
    EXPECT_EQ(runTool("--frobnicate", "hi\n").exitCode, 2);
}

// An OpenAI-compatible server on the loopback interface that polishes by a fixed answer and
// records what it was sent.
class PolishingServer {
public:
    struct Received {
        std::string authorization;
        nlohmann::json body;
    };

    explicit PolishingServer(std::string polished)
        : polished_(std::move(polished))
        , server_([this](httplib::Server& s) {
            s.Post("/v1/chat/completions", [this](const httplib::Request& req,
                                                  httplib::Response& res) {
                const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
                {
                    const std::lock_guard lock(mutex_);
                    received_.push_back({req.get_header_value("Authorization"), body});
                }
                const bool test =
                    body.is_object() && body["messages"][1]["content"] == "Connection test.";
                const nlohmann::json payload = {
                    {"text", test ? std::string("Connection OK.") : polished_}, {"changed", true}};
                const nlohmann::json answer = {
                    {"choices",
                     {{{"finish_reason", "stop"}, {"message", {{"content", payload.dump()}}}}}}};
                res.set_content(answer.dump(), "application/json");
            });
        }) {}

    std::string endpoint() const { return server_.url("/v1"); }
    std::vector<Received> received() const {
        const std::lock_guard lock(mutex_);
        return received_;
    }

private:
    std::string polished_;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    testsupport::LoopbackHTTPServer server_;
};

std::filesystem::path writeProfile(const nlohmann::json& profile) {
    const auto path = testFile("profile.json");
    std::ofstream(path) << profile.dump();
    return path;
}

TEST(RefineTool, PolishesOnlineWithTheKeyFromTheNamedVariable) {
    PolishingServer server("So it costs $12.50.");
    const auto profile = writeProfile({{"provider", "custom"},
                                       {"endpoint", server.endpoint()},
                                       {"model", "local-test"},
                                       {"apiKeyEnvironment", "ORLUNE_TEST_POLISH_KEY"}});
    const std::string key = "sk-tool-test-4f9a";
    const ToolRun run = runTool("--provider '" + profile.string() + "'",
                                "um so it costs twelve dollars fifty cents\n",
                                "ORLUNE_TEST_POLISH_KEY=" + key, true);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("So it costs $12.50.\napplied stages: disfluency, entities, "
                              "whitespace, llm\npolish: Polished with Custom · text changed\n"),
              std::string::npos)
        << run.output;
    // Neither the key nor anything the server was sent is printed or logged beyond the result.
    EXPECT_EQ(run.output.find(key), std::string::npos) << run.output;
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].authorization, "Bearer " + key);
    EXPECT_EQ(received[0].body["model"], "local-test");
    EXPECT_NE(
        received[0].body["messages"][1]["content"].get<std::string>().find("so it costs $12.50"),
        std::string::npos);
}

// The rule cleanup is still printed, but the exit status tells a script the polish did not run.
TEST(RefineTool, KeepsTheRuleCleanupWhenThePolishFails) {
    const auto profile = writeProfile(
        {{"provider", "ollama"}, {"endpoint", "http://127.0.0.1:1/v1"}, {"timeoutSeconds", 5}});
    const ToolRun run = runTool("--provider '" + profile.string() + "'",
                                "um so it costs twelve dollars fifty cents\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "so it costs $12.50\napplied stages: disfluency, entities, whitespace, "
                          "llm: failed\npolish: Ollama unavailable · kept on-device cleanup "
                          "(Ollama could not be reached. Check the endpoint and server.)\n");
}

TEST(RefineTool, RunsTheConnectionTest) {
    PolishingServer server("unused");
    const auto profile = writeProfile({{"provider", "llamaCPP"}, {"endpoint", server.endpoint()}});
    const ToolRun run = runTool("--provider '" + profile.string() + "' --test-connection", "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "Connection OK.\n");
    ASSERT_EQ(server.received().size(), 1u);
    // No key was configured, so none was sent.
    EXPECT_EQ(server.received()[0].authorization, "");
}

TEST(RefineTool, RefusesBadProfilesWithExitCodeTwo) {
    const std::vector<nlohmann::json> profiles{
        {{"provider", "OpenAI"}},
        {{"endpoint", "https://api.openai.com/v1"}},
        {{"provider", "openAI"}, {"apiKey", "sk-in-the-file"}},
        {{"provider", "openAI"}, {"endpoint", "http://127.0.0.1:8080/v1"}},
        {{"provider", "custom"}, {"timeoutSeconds", "soon"}},
        {{"provider", "custom"}, {"endpoint", "http://localhost:8080"}, {"timeoutSeconds", 500}},
        {{"provider", "openAI"}, {"apiKeyEnvironment", "ORLUNE_TEST_UNSET_VARIABLE"}},
    };
    for (const auto& json : profiles) {
        const auto profile = writeProfile(json);
        EXPECT_EQ(runTool("--provider '" + profile.string() + "'", "hi\n").exitCode, 2)
            << json.dump();
    }
    EXPECT_EQ(runTool("--test-connection", "").exitCode, 2);
}

// Points the tool and this process at the private keyring; nothing when it is not running.
std::optional<std::string> keyringBus() {
    const char* address = std::getenv("ORLUNE_TEST_DBUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
        return std::nullopt;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    return std::string(address);
}

TEST(RefineTool, ReadsTheKeyFromTheSecretService) {
    const auto bus = keyringBus();
    if (!bus) {
        if (std::getenv("ORLUNE_REQUIRE_SERVICES") != nullptr) {
            FAIL() << "ORLUNE_TEST_DBUS_ADDRESS is not set: the keyring service is not up";
        }
        GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
    }
    PolishingServer server("Stored keys work.");
    const auto profile = writeProfile({{"provider", "custom"}, {"endpoint", server.endpoint()}});
    const std::string environment = "DBUS_SESSION_BUS_ADDRESS='" + *bus + "'";
    const std::string key = "sk-from-the-keyring-81c2";
    const ToolRun stored =
        runTool("--provider '" + profile.string() + "' --store-key", key + "\n", environment);
    ASSERT_EQ(stored.exitCode, 0) << stored.output;
    const std::string account =
        *PolishingAPIConfiguration(PolishingProvider::custom, server.endpoint(), "m", "")
             .credentialAccount();
    EXPECT_EQ(stored.output, "stored the key under account " + account + "\n");

    const ToolRun run =
        runTool("--provider '" + profile.string() + "'", "stored keys work\n", environment);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Stored keys work."), std::string::npos) << run.output;
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].authorization, "Bearer " + key);

    SecretServiceCredentialStore store;
    EXPECT_EQ(store.read(account), key);
    store.write(std::nullopt, account);
}

} // namespace
} // namespace orlune
