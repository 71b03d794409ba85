#include "Cleanup/Generative/OnlineRefiner.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneFeatures/OnlineSettings/CredentialedPolishingGenerator.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"
#include "tests/Cleanup/Fakes/ScriptedTransport.hpp"
#include "tests/OrluneFeatures/OnlineSettings/OnlineSettingsFixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace orlune {
namespace {

using onlinesettingstest::HangingTransport;
using onlinesettingstest::SwitchableCredentialStore;
using testsupport::RecordingSettingsStore;
using testsupport::ScriptedTransport;
using ImportResult = OnlineCleanupSettings::ImportResult;

constexpr const char* providerKey = "orlune.settings.polishing.provider";
constexpr const char* modeKey = "orlune.settings.polishing.mode";
constexpr const char* legacyEnabledKey = "orlune.settings.onlineCleanup.enabled";

struct CleanupFixture
    : onlinesettingstest::SettingsFixture<OnlineCleanupSettings, HTTPTransport, HangingTransport> {
    // An OpenAI configuration on a server of the test's choosing.
    static void useOpenAI(OnlineCleanupSettings& online, const std::string& endpoint) {
        online.setProvider(PolishingProvider::openAI);
        online.setEndpoint(endpoint);
        online.setDeployment("gpt-5");
    }
    void TearDown() override { executors.settle(); }
};

TEST_F(CleanupFixture, AFirstRunIsOnDeviceAzureWithItsDefaultsAndWritesOnlyTheVaultScope) {
    auto online = make();
    EXPECT_EQ(online->mode(), PolishingMode::onDevice);
    EXPECT_EQ(online->provider(), PolishingProvider::azureOpenAI);
    EXPECT_EQ(online->endpoint(), "");
    EXPECT_EQ(online->deployment(), "gpt-5");
    EXPECT_EQ(online->apiVersion(), "2025-04-01-preview");
    EXPECT_EQ(online->timeoutSeconds(), 8);
    EXPECT_EQ(online->statusSummary(), "Off");
    EXPECT_FALSE(online->apiKeyConfigured());
    using Write = RecordingSettingsStore::Write;
    EXPECT_EQ(settings->writes(),
              (std::vector<Write>{{"orlune.settings.polishing.legacyAzureCredentialScope",
                                   std::string("unbound")}}));
    EXPECT_TRUE(credentials->reads.empty());
}

TEST_F(CleanupFixture, TheStoredModeWinsOverTheLegacyFlagUnlessItIsUnreadable) {
    struct Row {
        std::optional<std::string> mode;
        bool legacy;
        PolishingMode expected;
    };
    const Row rows[] = {
        {std::nullopt, true, PolishingMode::online}, {std::nullopt, false, PolishingMode::onDevice},
        {"onDevice", true, PolishingMode::onDevice}, {"online", false, PolishingMode::online},
        {"Online", true, PolishingMode::online},     {"garbage", false, PolishingMode::onDevice},
    };
    for (const Row& row : rows) {
        settings = std::make_shared<RecordingSettingsStore>();
        settings->setString(row.mode, modeKey);
        settings->setBool(row.legacy, legacyEnabledKey);
        EXPECT_EQ(make()->mode(), row.expected) << row.mode.value_or("(none)") << row.legacy;
    }
    settings->setString("gpt", providerKey);
    EXPECT_EQ(make()->provider(), PolishingProvider::azureOpenAI);
}

TEST_F(CleanupFixture, SettingTheModeAlwaysWritesBothKeysButOnlyAChangeResetsAndCalls) {
    auto online = make();
    std::vector<PolishingMode> calls;
    online->setOnModeChange([&calls](PolishingMode mode) { calls.push_back(mode); });
    settings->forgetWrites();
    online->setMode(PolishingMode::onDevice);
    EXPECT_EQ(settings->writesTo(modeKey), 1);
    EXPECT_EQ(settings->writesTo(legacyEnabledKey), 1);
    EXPECT_TRUE(calls.empty());
    online->setMode(PolishingMode::online);
    EXPECT_EQ(calls, std::vector<PolishingMode>{PolishingMode::online});
    EXPECT_EQ(settings->string(modeKey), "online");
    EXPECT_TRUE(settings->bool_(legacyEnabledKey, false));
}

TEST_F(CleanupFixture, EachProviderKeepsItsProfileAndASwitchWritesNone) {
    auto online = make();
    online->setEndpoint("https://mine.openai.azure.com");
    online->setDeployment("my-deployment");
    settings->forgetWrites();
    online->setProvider(PolishingProvider::ollama);
    EXPECT_EQ(online->endpoint(), "http://localhost:11434/v1");
    EXPECT_EQ(online->timeoutSeconds(), 30);
    online->setProvider(PolishingProvider::azureOpenAI);
    EXPECT_EQ(online->endpoint(), "https://mine.openai.azure.com");
    EXPECT_EQ(online->deployment(), "my-deployment");
    using Write = RecordingSettingsStore::Write;
    EXPECT_EQ(settings->writes(), (std::vector<Write>{{providerKey, std::string("ollama")},
                                                      {providerKey, std::string("azureOpenAI")}}));
    // Setting the provider it has does nothing at all.
    settings->forgetWrites();
    online->setProvider(PolishingProvider::azureOpenAI);
    EXPECT_TRUE(settings->writes().empty());
}

TEST_F(CleanupFixture, APathEditKeepsTheKeyStateAndAHostEditDropsIt) {
    auto online = make();
    useOpenAI(*online, "https://api.example.com/v1");
    credentials->seed(*online->credentialAccount(), "sk-1");
    executors.finish(online->refreshCredentialState());
    ASSERT_TRUE(online->apiKeyConfigured());
    settings->forgetWrites();
    online->setEndpoint("https://api.example.com/v2");
    EXPECT_TRUE(online->apiKeyConfigured());
    EXPECT_EQ(settings->writesTo("orlune.settings.polishing.providers.openAI.endpoint"), 1);
    // An unchanged value still rewrites the profile.
    online->setTimeoutSeconds(online->timeoutSeconds());
    EXPECT_EQ(settings->writesTo("orlune.settings.polishing.providers.openAI.timeout"), 2);
    online->setEndpoint("https://other.example.com/v2");
    EXPECT_FALSE(online->apiKeyConfigured());
}

TEST_F(CleanupFixture, TheStatusReadsInItsOrder) {
    auto online = make();
    EXPECT_EQ(online->statusSummary(), "Off");
    online->setMode(PolishingMode::online);
    EXPECT_EQ(online->statusSummary(), "Enter an endpoint.");
    EXPECT_FALSE(online->isReady());
    useOpenAI(*online, "https://api.example.com/v1");
    EXPECT_EQ(online->statusSummary(), "On - needs API key");
    EXPECT_FALSE(online->isReady());
    credentials->seed(*online->credentialAccount(), "sk-1");
    executors.start(online->refreshCredentialState());
    EXPECT_EQ(online->statusSummary(), "Checking saved key...");
    executors.settle();
    EXPECT_EQ(online->statusSummary(), "On - ready");
    EXPECT_TRUE(online->isReady());
    online->setProvider(PolishingProvider::ollama);
    EXPECT_EQ(online->statusSummary(), "Enter a model name.");
    online->setDeployment("llama3.1");
    EXPECT_EQ(online->statusSummary(), "On - ready");
    EXPECT_TRUE(online->isReady());
}

TEST_F(CleanupFixture, ARefreshThatEndsAfterAProviderSwitchChangesNothing) {
    auto online = make();
    useOpenAI(*online, "https://api.example.com/v1");
    credentials->seed(*online->credentialAccount(), "sk-1");
    executors.start(online->refreshCredentialState());
    online->setProvider(PolishingProvider::anthropic);
    executors.settle();
    EXPECT_FALSE(online->apiKeyConfigured());
    EXPECT_FALSE(online->isLoadingCredential());
}

TEST_F(CleanupFixture, ASaveFinishedAfterTheServerMovedLeavesTheStateButReadsTheNewAccount) {
    auto online = make();
    useOpenAI(*online, "https://one.example.com/v1");
    const auto first = online->configuration();
    online->setEndpoint("https://two.example.com/v1");
    credentials->seed(*online->credentialAccount(), "sk-two");
    online->setEndpoint("https://one.example.com/v1");
    auto saving = executors.start(online->saveAPIKey(std::string("sk one"), first));
    // The key is invalid for the first server; meanwhile the user moves to the second one.
    online->setEndpoint("https://two.example.com/v1");
    executors.settle();
    EXPECT_FALSE(saving.take());
    EXPECT_EQ(online->credentialError(), std::nullopt);
    // The second server's key is read again, so it does not show as missing.
    EXPECT_TRUE(online->apiKeyConfigured());
}

TEST_F(CleanupFixture, ASaveThatReturnsToItsAccountAppliesItsOutcome) {
    auto online = make();
    useOpenAI(*online, "https://one.example.com/v1");
    auto saving = executors.start(online->saveAPIKey(std::string("sk-one")));
    online->setEndpoint("https://two.example.com/v1");
    online->setEndpoint("https://one.example.com/v2");
    executors.settle();
    EXPECT_TRUE(saving.take());
    EXPECT_TRUE(online->apiKeyConfigured());
    EXPECT_EQ(online->statusSummary(), "Off");
    online->setMode(PolishingMode::online);
    EXPECT_EQ(online->statusSummary(), "On - ready");
}

TEST_F(CleanupFixture, ASecondSaveWhileOneRunsIsRefusedWithoutTouchingTheVault) {
    auto online = make();
    useOpenAI(*online, "https://one.example.com/v1");
    auto first = executors.start(online->saveAPIKey(std::string("sk-one")));
    EXPECT_TRUE(online->isSavingCredential());
    auto second = executors.start(online->saveAPIKey(std::string("sk-two")));
    EXPECT_TRUE(second.done());
    EXPECT_FALSE(second.take());
    executors.settle();
    EXPECT_TRUE(first.take());
    EXPECT_EQ(credentials->writes.size(), 1u);
    EXPECT_EQ(credentials->peek(*online->credentialAccount()), "sk-one");
}

struct SaveTextCase {
    const char* endpoint;
    std::optional<std::string> key;
    bool refuse;
    bool result;
    bool configured;
    std::optional<std::string> error;
};

TEST_F(CleanupFixture, SaveOutcomesBecomeTheirTexts) {
    const SaveTextCase cases[] = {
        {"https://a.example.com/v1", "sk-1", false, true, true, std::nullopt},
        {"https://a.example.com/v1", std::nullopt, false, true, false, std::nullopt},
        {"https://a.example.com/v1", "sk 1", false, false, false,
         "Remove spaces and line breaks from the API key."},
        {"not a url", "sk-1", false, false, false, "Enter a valid endpoint before saving a key."},
        {"https://a.example.com/v1", "sk-1", true, false, false,
         "The key could not be saved. Unlock this device and try again."},
    };
    for (const SaveTextCase& c : cases) {
        credentials = std::make_shared<SwitchableCredentialStore>();
        credentials->refuseWrites = c.refuse;
        auto online = make();
        useOpenAI(*online, c.endpoint);
        EXPECT_EQ(executors.finish(online->saveAPIKey(c.key)), c.result) << c.endpoint;
        EXPECT_EQ(online->apiKeyConfigured(), c.configured) << c.endpoint;
        EXPECT_EQ(online->credentialError(), c.error) << c.endpoint;
        EXPECT_FALSE(online->isSavingCredential());
    }
}

TEST_F(CleanupFixture, ARemovalWhoseOldKeyringCopyStaysReportsIt) {
    settings->setString("https://legacy.openai.azure.com",
                        "orlune.settings.onlineCleanup.endpoint");
    credentials->seed("orlune.settings.onlineCleanup.apiKey", "sk-legacy");
    credentials->refuseDeletesOf = "orlune.settings.onlineCleanup.apiKey";
    auto online = make();
    EXPECT_FALSE(executors.finish(online->saveAPIKey(std::nullopt)));
    EXPECT_EQ(online->credentialError(),
              "The key is no longer used, but an old keyring copy could not be removed. Unlock "
              "this device and try again.");
}

TEST_F(CleanupFixture, ALockedSecretServiceShowsTheSaveFailureAndNoKey) {
    credentials->locked = true;
    auto online = make();
    useOpenAI(*online, "https://a.example.com/v1");
    EXPECT_FALSE(executors.finish(online->saveAPIKey(std::string("sk-1"))));
    EXPECT_EQ(online->credentialError(),
              "The key could not be saved. Unlock this device and try again.");
    executors.finish(online->refreshCredentialState());
    online->setMode(PolishingMode::online);
    EXPECT_EQ(online->statusSummary(), "On - needs API key");
}

TEST_F(CleanupFixture, StagesClampTheirBudgetAndReshapesUseFortyFiveSeconds) {
    auto online = make();
    online->setProvider(PolishingProvider::ollama);
    online->setDeployment("llama3.1");
    EXPECT_EQ(online->makeRewriteStage({}), nullptr);
    EXPECT_EQ(online->makeTransformGenerator(), nullptr);
    online->setMode(PolishingMode::online);
    struct Row {
        double stored;
        std::int64_t budget;
    };
    for (const Row row : {Row{200, 120}, Row{2, 5}, Row{45, 45},
                          Row{std::numeric_limits<double>::quiet_NaN(), 30}}) {
        online->setTimeoutSeconds(row.stored);
        auto stage = std::dynamic_pointer_cast<OnlineRefiner>(online->makeRewriteStage({}));
        ASSERT_NE(stage, nullptr);
        EXPECT_EQ(stage->name(), "llm");
        EXPECT_EQ(stage->timeout(), Duration::seconds(row.budget)) << row.stored;
        EXPECT_EQ(stage->polishEngine(), PolishEngine::ollama);
    }
    EXPECT_NE(online->makeTransformGenerator(), nullptr);
}

TEST_F(CleanupFixture, NoOnlineStageIsBuiltForAHostedProviderWithoutAStoredKey) {
    auto online = make();
    online->setMode(PolishingMode::online);
    useOpenAI(*online, "https://api.example.com/v1");
    EXPECT_EQ(online->makeRewriteStage({}), nullptr);
    EXPECT_EQ(online->makeTransformGenerator(), nullptr);
    credentials->seed(*online->credentialAccount(), "sk-1");
    executors.finish(online->refreshCredentialState());
    EXPECT_NE(online->makeRewriteStage({}), nullptr);
    EXPECT_NE(online->makeTransformGenerator(), nullptr);
}

TEST_F(CleanupFixture, PlainHTTPShowsTheWarningAndIsStillSaved) {
    auto online = make();
    online->setProvider(PolishingProvider::custom);
    online->setEndpoint("http://gpu-box:8000/v1");
    EXPECT_EQ(online->insecureConnectionWarning(),
              "This connection uses unencrypted HTTP. Use it only on a trusted local network.");
    EXPECT_EQ(settings->string("orlune.settings.polishing.providers.custom.endpoint"),
              "http://gpu-box:8000/v1");
    online->setEndpoint("https://gpu-box.example.com/v1");
    EXPECT_EQ(online->insecureConnectionWarning(), std::nullopt);
    online->setEndpoint("http://");
    EXPECT_EQ(online->insecureConnectionWarning(), std::nullopt);
}

TEST_F(CleanupFixture, EveryProfileEditAndKeySaveResetsTheConnectionTest) {
    auto online = make();
    online->setProvider(PolishingProvider::custom);
    online->setEndpoint("https://server.example.com/v1");
    online->setDeployment("m");
    online->setTimeoutSeconds(8);
    auto hanging = std::static_pointer_cast<HangingTransport>(transport);
    auto test = executors.start(online->testConnection());
    executors.settle();
    EXPECT_TRUE(online->isTestingConnection());
    online->setDeployment("m");
    EXPECT_FALSE(online->isTestingConnection());
    executors.settle();
    EXPECT_TRUE(test.done());
    EXPECT_EQ(hanging->cancelled->load(), 1);
    EXPECT_EQ(online->connectionResult(), std::nullopt);
}

TEST_F(CleanupFixture, NoTaskOutlivesTheSettings) {
    auto online = make();
    online->setProvider(PolishingProvider::custom);
    online->setEndpoint("https://server.example.com/v1");
    online->setDeployment("m");
    auto hanging = std::static_pointer_cast<HangingTransport>(transport);
    auto test = executors.start(online->testConnection());
    executors.settle();
    auto saving = executors.start(online->saveAPIKey(std::string("sk-1")));
    std::weak_ptr<OnlineCleanupSettings> weak = online;
    online.reset();
    EXPECT_TRUE(weak.expired());
    executors.settle();
    EXPECT_TRUE(test.done());
    EXPECT_TRUE(saving.done());
    EXPECT_EQ(hanging->cancelled->load(), 1);
}

TEST_F(CleanupFixture, ReadersHearOfEveryChangeTheyRead) {
    auto online = make();
    const std::shared_ptr<const OnlineCleanupSettingsReading> reading = online;
    int changes = 0;
    auto subscription = reading->observeChanges([&changes] { ++changes; });
    online->setMode(PolishingMode::onDevice);
    EXPECT_EQ(changes, 0);
    online->setMode(PolishingMode::online);
    EXPECT_EQ(changes, 1);
    useOpenAI(*online, "https://api.example.com/v1");
    const int afterEdits = changes;
    credentials->seed(*online->credentialAccount(), "sk-1");
    executors.finish(online->refreshCredentialState());
    // Loading on, the key found, loading off.
    EXPECT_EQ(changes, afterEdits + 3);
    EXPECT_TRUE(reading->isReady());
}

// --- Credentials import ----------------------------------------------------------------------

constexpr const char* credentialsFile =
    "# Azure\n"
    "export AZURE_OPENAI_ENDPOINT=\"https://res.openai.azure.com\"\n"
    "AZURE_OPENAI_API_KEY=sk-azure\n"
    "AZURE_OPENAI_DEPLOYMENT=gpt-5-mini\n";

TEST_F(CleanupFixture, AnImportFillsAzureStoresTheKeyAndReportsTheSwitchToOnline) {
    auto online = make();
    online->setProvider(PolishingProvider::openAI);
    online->setDeployment("gpt-openai");
    const LogCapture log;
    EXPECT_TRUE(executors.finish(online->importCredentials(credentialsFile, "azure.env")));
    EXPECT_EQ(online->provider(), PolishingProvider::azureOpenAI);
    EXPECT_EQ(online->endpoint(), "https://res.openai.azure.com");
    EXPECT_EQ(online->deployment(), "gpt-5-mini");
    EXPECT_EQ(online->apiVersion(), "2025-04-01-preview");
    EXPECT_EQ(online->mode(), PolishingMode::online);
    EXPECT_EQ(online->lastImportResult(), ImportResult::imported("azure.env", true));
    EXPECT_EQ(credentials->peek(*online->credentialAccount()), "sk-azure");
    EXPECT_EQ(log.records("cleanup").size(), 1u);
    EXPECT_TRUE(log.contains("cleanup", "Imported Azure settings and stored their credential"));
    EXPECT_EQ(settings->string("orlune.settings.polishing.providers.openAI.model"), "gpt-openai");
    // The same file again, now already online: imported, no switch to report.
    EXPECT_TRUE(executors.finish(online->importCredentials(credentialsFile, "again.env")));
    EXPECT_EQ(online->lastImportResult(), ImportResult::imported("again.env", false));
}

TEST_F(CleanupFixture, AFileWithoutADeploymentChangesNothing) {
    auto online = make();
    online->setProvider(PolishingProvider::openAI);
    settings->forgetWrites();
    EXPECT_FALSE(executors.finish(online->importCredentials(
        "AZURE_OPENAI_ENDPOINT=https://res.openai.azure.com\nAZURE_OPENAI_KEY=sk\n", "a.env")));
    EXPECT_EQ(online->lastImportResult(), ImportResult::notFound());
    EXPECT_EQ(online->provider(), PolishingProvider::openAI);
    EXPECT_TRUE(settings->writes().empty());
}

TEST_F(CleanupFixture, AnOversizedOrNonUTF8FileIsNotRead) {
    auto online = make();
    std::string big(credentialsFile);
    big += "# " + std::string(OnlineCleanupSettings::maximumCredentialsFileBytes, 'x') + "\n";
    EXPECT_FALSE(executors.finish(online->importCredentials(big, "big.env")));
    EXPECT_EQ(online->lastImportResult(), ImportResult::notFound());
    EXPECT_FALSE(executors.finish(
        online->importCredentials(std::string(credentialsFile) + "# \xC3\x28\n", "bad.env")));
    EXPECT_EQ(online->lastImportResult(), ImportResult::notFound());
    EXPECT_EQ(online->provider(), PolishingProvider::azureOpenAI);
    EXPECT_TRUE(credentials->writes.empty());
}

TEST_F(CleanupFixture, AKeyWithABlankInsideAppliesTheValuesButKeepsTheMode) {
    auto online = make();
    EXPECT_FALSE(executors.finish(online->importCredentials(
        "AZURE_OPENAI_ENDPOINT=https://res.openai.azure.com\nAZURE_OPENAI_API_KEY=\"sk azure\"\n"
        "AZURE_OPENAI_DEPLOYMENT=dep\n",
        "a.env")));
    EXPECT_EQ(online->endpoint(), "https://res.openai.azure.com");
    EXPECT_EQ(online->credentialError(), "Remove spaces and line breaks from the API key.");
    EXPECT_EQ(online->lastImportResult(), ImportResult::credentialNotSaved());
    EXPECT_EQ(online->mode(), PolishingMode::onDevice);
}

TEST_F(CleanupFixture, AnEditDuringTheImportsSaveWins) {
    auto online = make();
    auto importing = executors.start(online->importCredentials(credentialsFile, "azure.env"));
    online->setDeployment("typed-meanwhile");
    executors.settle();
    EXPECT_TRUE(importing.take());
    EXPECT_EQ(online->mode(), PolishingMode::onDevice);
    EXPECT_EQ(online->lastImportResult(), std::nullopt);
}

} // namespace
} // namespace orlune
