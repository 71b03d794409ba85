#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"
#include "tests/OrluneFeatures/OnlineSettings/OnlineSettingsFixtures.hpp"
#include "tests/Support/Credentials/TestKeyring.hpp"
#include "tests/Support/Net/FakeTranscriptionService.hpp"
#include "tests/Support/Net/TransportCalls.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace orlune {
namespace {

using onlinesettingstest::Executors;
using onlinesettingstest::HangingTransport;
using onlinesettingstest::SwitchableCredentialStore;
using testsupport::RecordingSettingsStore;
using Provider = OnlineTranscriptionProvider;
using Result = TranscriptionAPIConnectionTest::Result;

OnlineTranscriptionConfiguration config(Provider provider, std::string endpoint) {
    return OnlineTranscriptionConfiguration(provider, std::move(endpoint), std::nullopt,
                                            std::nullopt, 120);
}

// --- Vault ---------------------------------------------------------------------------------

struct TranscriptionVaultFixture : ::testing::Test {
    Executors executors;
    std::shared_ptr<SwitchableCredentialStore> credentials =
        std::make_shared<SwitchableCredentialStore>();
    std::shared_ptr<TranscriptionCredentialVault> vault =
        std::make_shared<TranscriptionCredentialVault>(credentials, executors.pool);

    template <class T>
    OnlineTranscriptionError::Kind errorOf(Task<T> task) {
        try {
            (void)executors.finish(std::move(task));
        } catch (const OnlineTranscriptionError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no error";
        return OnlineTranscriptionError::Kind::network;
    }
};

TEST_F(TranscriptionVaultFixture, AccountsNameTheProviderAndTheOriginInClear) {
    const auto openAI = config(Provider::openAICompatible, "");
    EXPECT_EQ(openAI.credentialAccountName(),
              "orlune.transcription.openAICompatible.https://api.openai.com");
    EXPECT_EQ(
        config(Provider::openAICompatible, "https://api.openai.com/v1").credentialAccountName(),
        openAI.credentialAccountName());
    EXPECT_EQ(
        config(Provider::openAICompatible, "https://host.example.com/a").credentialAccountName(),
        config(Provider::openAICompatible, "https://host.example.com/b").credentialAccountName());
    EXPECT_EQ(config(Provider::openAICompatible, "https://host.example.com:8443/a")
                  .credentialAccountName(),
              "orlune.transcription.openAICompatible.https://host.example.com:8443");
    EXPECT_NE(
        config(Provider::azureMAI, "https://host.example.com/a").credentialAccountName(),
        config(Provider::openAICompatible, "https://host.example.com/a").credentialAccountName());
    EXPECT_EQ(config(Provider::azureMAI, "").credentialAccountName(), std::nullopt);
}

TEST_F(TranscriptionVaultFixture, KeysAreTrimmedAndRefusedWithWhiteSpaceInside) {
    const auto configuration = config(Provider::openAICompatible, "https://host.example.com/v1");
    const std::string account = *configuration.credentialAccountName();
    EXPECT_TRUE(executors.finish(vault->save(std::string(" \tsk-1\r\n"), configuration)));
    EXPECT_EQ(executors.finish(vault->apiKey(configuration)), "sk-1");
    for (const char* bad : {"sk 1", "sk\t1", "sk\n1",
                            "sk\xE2\x80\xA9"
                            "1"}) {
        EXPECT_EQ(errorOf(vault->save(std::string(bad), configuration)),
                  OnlineTranscriptionError::Kind::invalidCredential)
            << bad;
    }
    EXPECT_EQ(credentials->peek(account), "sk-1");
    // Blank, empty and absent all delete, with the store's answer.
    EXPECT_TRUE(executors.finish(vault->save(std::string("  "), configuration)));
    EXPECT_EQ(errorOf(vault->apiKey(configuration)),
              OnlineTranscriptionError::Kind::missingCredential);
    credentials->refuseDeletes = true;
    EXPECT_FALSE(executors.finish(vault->save(std::nullopt, configuration)));
}

TEST_F(TranscriptionVaultFixture, NoAccountMeansAnInvalidConfigurationAndNoStoreCall) {
    const auto configuration = config(Provider::azureMAI, "");
    EXPECT_EQ(errorOf(vault->apiKey(configuration)),
              OnlineTranscriptionError::Kind::invalidConfiguration);
    EXPECT_EQ(errorOf(vault->save(std::nullopt, configuration)),
              OnlineTranscriptionError::Kind::invalidConfiguration);
    EXPECT_TRUE(credentials->writes.empty());
    EXPECT_TRUE(credentials->reads.empty());
}

TEST(TranscriptionVaultSecretService, StoresReadsAndDeletesUnderTheClearAccount) {
    if (!testsupport::useTestKeyring()) {
        if (testsupport::keyringRequired()) {
            FAIL() << "the keyring service is not up";
        }
        GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
    }
    Executors executors;
    auto credentials = std::make_shared<SecretServiceCredentialStore>(
        "dev.eriverizav.ori.credentials.test." + Uuid::random().uuidString());
    auto vault = std::make_shared<TranscriptionCredentialVault>(credentials, executors.pool);
    const auto configuration = config(Provider::openAICompatible, "https://host.example.com/v1");
    EXPECT_TRUE(executors.finish(vault->save(std::string("sk-real"), configuration)));
    EXPECT_EQ(credentials->read("orlune.transcription.openAICompatible.https://host.example.com"),
              "sk-real");
    EXPECT_EQ(executors.finish(vault->apiKey(configuration)), "sk-real");
    EXPECT_TRUE(executors.finish(vault->save(std::nullopt, configuration)));
    EXPECT_EQ(credentials->read(*configuration.credentialAccountName()), std::nullopt);
}

// --- Settings ------------------------------------------------------------------------------

struct TranscriptionFixture
    : onlinesettingstest::SettingsFixture<OnlineTranscriptionSettings, HangingTransport> {
    void TearDown() override {
        executors.settle();
        executors.main.advanceBy(Duration::seconds(1000));
    }
};

TEST_F(TranscriptionFixture, AFirstRunIsAzureMAIWithItsDefaultsAndWritesNothing) {
    auto online = make();
    EXPECT_EQ(online->provider(), Provider::azureMAI);
    EXPECT_EQ(online->endpoint(), "");
    EXPECT_EQ(online->deployment(), "MAI-Transcribe-2");
    EXPECT_EQ(online->apiVersion(), "2025-10-15");
    EXPECT_EQ(online->timeoutSeconds(), 120);
    EXPECT_TRUE(settings->writes().empty());
    EXPECT_EQ(online->connectionStatusText(), *online->configuration().validationMessage());
    EXPECT_FALSE(online->canTestConnection());
    for (const char* stored : {"azureMAI", "OpenAICompatible", "x"}) {
        settings->setString(stored, OnlineTranscriptionSettings::providerKey);
        EXPECT_EQ(make()->provider(), Provider::azureMAI) << stored;
    }
}

TEST_F(TranscriptionFixture, EachProviderKeepsItsProfileAndUnusableProfilesAreIgnored) {
    auto online = make();
    online->setEndpoint("https://mine.cognitiveservices.azure.com");
    settings->forgetWrites();
    online->setProvider(Provider::openAICompatible);
    EXPECT_EQ(online->endpoint(), "https://api.openai.com/v1");
    EXPECT_EQ(online->deployment(), "whisper-1");
    EXPECT_EQ(online->apiVersion(), "");
    EXPECT_EQ(online->timeoutSeconds(), 120);
    online->setProvider(Provider::azureMAI);
    EXPECT_EQ(online->endpoint(), "https://mine.cognitiveservices.azure.com");
    EXPECT_EQ(settings->writesTo(OnlineTranscriptionSettings::profileKey(Provider::azureMAI)), 0);
    EXPECT_EQ(
        settings->writesTo(OnlineTranscriptionSettings::profileKey(Provider::openAICompatible)), 0);

    const std::string key = OnlineTranscriptionSettings::profileKey(Provider::azureMAI);
    for (
        const char* text :
        {R"({"provider":"openAICompatible","endpoint":"https://x.example.com","deployment":"d","apiVersion":"","timeoutSeconds":30})",
         R"({"provider":"azureMAI","endpoint":"https://x.example.com","deployment":"d","apiVersion":"v"})",
         "{not json"}) {
        settings->setString(text, key);
        EXPECT_EQ(OnlineTranscriptionSettings::storedProfile(Provider::azureMAI, *settings),
                  OnlineTranscriptionSettings::defaultProfile(Provider::azureMAI))
            << text;
    }
}

TEST_F(TranscriptionFixture, APathEditKeepsTheKeyStateAHostEditDropsIt) {
    auto online = make();
    online->setProvider(Provider::openAICompatible);
    credentials->seed(*online->credentialAccount(), "sk-1");
    executors.finish(online->refreshCredentialState());
    ASSERT_TRUE(online->apiKeyConfigured());
    EXPECT_EQ(online->connectionStatusText(), "Configured · not connection-tested");
    settings->forgetWrites();
    online->setEndpoint("https://api.openai.com/v2");
    online->setTimeoutSeconds(120);
    EXPECT_TRUE(online->apiKeyConfigured());
    EXPECT_EQ(
        settings->writesTo(OnlineTranscriptionSettings::profileKey(Provider::openAICompatible)), 2);
    online->setEndpoint("https://other.example.com/v1");
    EXPECT_FALSE(online->apiKeyConfigured());
    EXPECT_EQ(online->connectionStatusText(), "Add an API key");
}

TEST_F(TranscriptionFixture, AnUnsavedKeyBlocksTheTestUnlessTheConfigurationIsInvalid) {
    auto online = make();
    online->setProvider(Provider::openAICompatible);
    credentials->seed(*online->credentialAccount(), "sk-1");
    executors.finish(online->refreshCredentialState());
    online->setHasUnsavedCredential(true);
    EXPECT_EQ(online->connectionStatusText(), "Save or discard the entered key before testing");
    EXPECT_FALSE(online->canTestConnection());
    executors.finish(online->testConnection());
    EXPECT_TRUE(transport->requests->empty());
    EXPECT_EQ(online->connectionResult(), std::nullopt);
    online->setTimeoutSeconds(2);
    EXPECT_EQ(online->connectionStatusText(), "Set a timeout between 5 and 600 seconds.");
}

TEST_F(TranscriptionFixture, SaveOutcomesBecomeTheirTexts) {
    auto online = make();
    online->setProvider(Provider::openAICompatible);
    EXPECT_TRUE(executors.finish(online->saveAPIKey(std::string("sk-1"))));
    EXPECT_TRUE(online->apiKeyConfigured());
    EXPECT_EQ(online->credentialError(), std::nullopt);
    EXPECT_FALSE(executors.finish(online->saveAPIKey(std::string("sk 1"))));
    EXPECT_EQ(online->credentialError(), "Remove whitespace from the transcription API key.");
    EXPECT_TRUE(online->apiKeyConfigured());
    credentials->refuseWrites = true;
    EXPECT_FALSE(executors.finish(online->saveAPIKey(std::string("sk-2"))));
    EXPECT_EQ(online->credentialError(),
              "The key could not be saved. Unlock this device and try again.");
    credentials->refuseWrites = false;
    EXPECT_TRUE(executors.finish(online->saveAPIKey(std::string("  "))));
    EXPECT_FALSE(online->apiKeyConfigured());
    online->setProvider(Provider::azureMAI);
    EXPECT_FALSE(executors.finish(online->saveAPIKey(std::string("sk-3"))));
    EXPECT_EQ(online->credentialError(),
              "Check your transcription API endpoint and model settings.");
}

TEST_F(TranscriptionFixture, LateAnswersAfterAProviderSwitchChangeNothing) {
    auto online = make();
    online->setProvider(Provider::openAICompatible);
    credentials->seed(*online->credentialAccount(), "sk-1");
    executors.start(online->refreshCredentialState());
    EXPECT_TRUE(online->isLoadingCredential());
    online->setProvider(Provider::azureMAI);
    executors.settle();
    EXPECT_FALSE(online->apiKeyConfigured());
    EXPECT_FALSE(online->isLoadingCredential());

    online->setProvider(Provider::openAICompatible);
    auto saving = executors.start(online->saveAPIKey(std::string("sk 2")));
    auto refused = executors.start(online->saveAPIKey(std::string("sk-3")));
    EXPECT_FALSE(refused.take());
    online->setProvider(Provider::azureMAI);
    executors.settle();
    EXPECT_FALSE(saving.take());
    EXPECT_EQ(online->credentialError(), std::nullopt);
    EXPECT_EQ(credentials->peek("orlune.transcription.openAICompatible.https://api.openai.com"),
              "sk-1");
}

TEST_F(TranscriptionFixture, ATestTimesOutAtTheConfigurationsTimeOutAndGoesWithItsCaller) {
    auto online = make();
    online->setProvider(Provider::openAICompatible);
    online->setTimeoutSeconds(5);
    credentials->seed(*online->credentialAccount(), "sk-1");
    executors.finish(online->refreshCredentialState());
    ASSERT_TRUE(online->canTestConnection());
    auto test = executors.start(online->testConnection());
    executors.settle();
    EXPECT_EQ(online->connectionStatusText(), "Testing connection...");
    ASSERT_EQ(transport->requests->size(), 1u);
    executors.main.advanceBy(std::chrono::milliseconds(4999));
    EXPECT_TRUE(online->isTestingConnection());
    executors.main.advanceBy(std::chrono::milliseconds(1));
    executors.settle();
    EXPECT_TRUE(test.done());
    EXPECT_EQ(online->connectionResult(),
              Result::failed("The connection test timed out. Check the server and model."));
    EXPECT_EQ(online->connectionStatusText(), "Connection test failed");

    auto cancelledByCaller = executors.start(online->testConnection());
    executors.settle();
    EXPECT_TRUE(online->isTestingConnection());
    cancelledByCaller.cancel();
    executors.settle();
    EXPECT_TRUE(cancelledByCaller.done());
    EXPECT_FALSE(online->isTestingConnection());
    EXPECT_EQ(online->connectionResult(), std::nullopt);
    EXPECT_EQ(transport->cancelled->load(), 2);

    // An edit cancels a running test and clears the result; so does the settings' end.
    auto edited = executors.start(online->testConnection());
    executors.settle();
    online->setDeployment("whisper-1");
    executors.settle();
    EXPECT_TRUE(edited.done());
    EXPECT_EQ(transport->cancelled->load(), 3);
    auto orphan = executors.start(online->testConnection());
    executors.settle();
    online.reset();
    executors.settle();
    EXPECT_TRUE(orphan.done());
    EXPECT_EQ(transport->cancelled->load(), 4);
}

// --- Against a loopback transcription service ---------------------------------------------------

struct ServiceRig {
    RunLoopExecutor loop;
    std::shared_ptr<RecordingSettingsStore> settings = std::make_shared<RecordingSettingsStore>();
    std::shared_ptr<SwitchableCredentialStore> credentials =
        std::make_shared<SwitchableCredentialStore>();
    std::shared_ptr<PrivateHTTPTransport> transport = std::make_shared<PrivateHTTPTransport>();
    std::shared_ptr<OnlineTranscriptionSettings> online =
        std::make_shared<OnlineTranscriptionSettings>(settings, credentials, transport, loop);

    ~ServiceRig() { online.reset(); }
    std::optional<Result> test() {
        testsupport::awaitOn(loop, online->testConnection());
        return online->connectionResult();
    }
};

TEST(TranscriptionConnectionLoopback, ReportsSilenceWordsAndRefusals) {
    testsupport::FakeTranscriptionService service(
        {testsupport::Reply{200, R"({"text":""})"},
         testsupport::Reply{200, R"({"text":"hello there"})"},
         testsupport::Reply{401, R"({"error":{"message":"no"}})"}});
    ServiceRig rig;
    rig.online->setProvider(Provider::openAICompatible);
    rig.online->setEndpoint(service.url("/v1"));
    EXPECT_TRUE(testsupport::awaitOn(rig.loop, rig.online->saveAPIKey(std::string("sk-svc"))));
    EXPECT_EQ(rig.test(), Result::connected());
    EXPECT_EQ(rig.online->connectionStatusText(), "Connected · silent audio accepted");
    EXPECT_EQ(service.uploads().at(0).authorization, "Bearer sk-svc");
    EXPECT_EQ(rig.test(), Result::failed(TranscriptionAPIConnectionTest::kWordsForSilenceMessage));
    const auto refused = rig.test();
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->isConnected());
    EXPECT_EQ(
        refused->message(),
        OnlineTranscriptionError(OnlineTranscriptionError::Kind::authentication).userMessage());
}

TEST(TranscriptionConnectionLoopback, TheTranscriberReadsTheKeyWhenItNeedsIt) {
    testsupport::FakeTranscriptionService service({testsupport::Reply{200, R"({"text":""})"}});
    ServiceRig rig;
    rig.online->setProvider(Provider::openAICompatible);
    rig.online->setEndpoint(service.url("/v1"));
    const auto transcriber = rig.online->makeAudioTranscriber();
    EXPECT_EQ(transcriber->engine(), TranscriptionEngine::onlineAPI);
    // Without a key the lookup fails before anything is sent.
    try {
        (void)testsupport::awaitOn(rig.loop, rig.online->apiKey(rig.online->configuration()));
        ADD_FAILURE() << "a key came back";
    } catch (const OnlineTranscriptionError& error) {
        EXPECT_EQ(error.kind(), OnlineTranscriptionError::Kind::missingCredential);
    }
    EXPECT_EQ(service.count(), 0u);
}

} // namespace
} // namespace orlune
