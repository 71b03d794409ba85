#include "Cleanup/Images/ImageAPIError.hpp"
#include "Core/Base/Base64.hpp"
#include "Core/Base/Sha256.hpp"
#include "OrluneFeatures/OnlineSettings/CredentialedImageGenerator.hpp"
#include "OrluneFeatures/OnlineSettings/ImageGenerationSettings.hpp"
#include "tests/Cleanup/Fakes/ScriptedTransport.hpp"
#include "tests/Cleanup/Images/ImageFixtures.hpp"
#include "tests/OrluneFeatures/OnlineSettings/OnlineSettingsFixtures.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

namespace orlune {
namespace {

using onlinesettingstest::HangingTransport;
using onlinesettingstest::SwitchableCredentialStore;
using testsupport::ScriptedTransport;

std::string imageAnswer() {
    return nlohmann::json{{"data", {{{"b64_json", base64Encoded(testsupport::png(64, 64))}}}}}
        .dump();
}

ImageAPIConfiguration openAIImages(std::string endpoint = "", double timeout = 120) {
    return ImageAPIConfiguration(ImageProvider::openAI, endpoint, "gpt-image-1",
                                 "2025-04-01-preview", timeout);
}

// The error text a call ended with, "cancelled", or the image's type.
template <class T>
std::string outcomeOf(Handle<T>& handle) {
    if (!handle.done()) {
        return "still running";
    }
    try {
        return handle.take().mimeType;
    } catch (const Cancelled&) {
        return "cancelled";
    } catch (const ImageAPIError& error) {
        return *error.errorDescription();
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
}

struct GeneratorRig : ::testing::Test {
    ManualExecutor executor;
    std::shared_ptr<SwitchableCredentialStore> credentials =
        std::make_shared<SwitchableCredentialStore>();
    std::shared_ptr<ImageCredentialVault> vault =
        std::make_shared<ImageCredentialVault>(credentials, executor);
    ~GeneratorRig() override { executor.advanceBy(Duration::seconds(1000)); }
};

TEST_F(GeneratorRig, AccountsAreTheProviderAndTheDigestOfTheOrigin) {
    EXPECT_EQ(openAIImages().credentialAccount(),
              "orlune.images.openAI." + sha256Hex("https://api.openai.com"));
    EXPECT_EQ(openAIImages("https://img.example.com/a").credentialAccount(),
              openAIImages("https://img.example.com/b").credentialAccount());
    EXPECT_NE(openAIImages("https://img.example.com:444/a").credentialAccount(),
              openAIImages("https://img.example.com/a").credentialAccount());
    const ImageAPIConfiguration azure(ImageProvider::azureOpenAI, "", "gpt-image-1", "v", 120);
    EXPECT_EQ(azure.credentialAccount(), std::nullopt);
    auto saved = spawn(executor, vault->save(std::string("k"), azure));
    executor.runUntilIdle();
    EXPECT_FALSE(saved.take());
    EXPECT_TRUE(credentials->writes.empty());
}

TEST_F(GeneratorRig, AGeneratorReadsTheKeyOnEveryRequest) {
    auto transport = std::make_shared<ScriptedTransport>(
        std::vector{ScriptedTransport::answer(200, imageAnswer())});
    CredentialedImageGenerator generator(openAIImages(), vault, transport);
    auto before = spawn(executor, generator.generateImage("a plan"));
    executor.runUntilIdle();
    EXPECT_EQ(outcomeOf(before), "Save a valid image API key in Settings > Polish & Style.");
    EXPECT_TRUE(transport->sent().empty());
    credentials->seed(*openAIImages().credentialAccount(), "sk-img");
    auto after = spawn(executor, generator.generateImage("a plan"));
    executor.runUntilIdle();
    EXPECT_EQ(outcomeOf(after), "image/png");
    EXPECT_EQ(transport->sent().at(0).request.value("Authorization"), "Bearer sk-img");
}

TEST_F(GeneratorRig, FailuresReachTheCallerAsImageErrorsOrCancellation) {
    credentials->seed(*openAIImages().credentialAccount(), "sk-img");
    auto refused = std::make_shared<ScriptedTransport>(
        std::vector{ScriptedTransport::answer(401, R"({"error":{"message":"bad key"}})")});
    auto denied = spawn(
        executor, CredentialedImageGenerator(openAIImages(), vault, refused).testConnection());
    executor.runUntilIdle();
    EXPECT_EQ(outcomeOf(denied),
              "The image provider refused access. Check your API key and "
              "model permissions in Settings. Provider said: bad key (HTTP 401)");

    auto hanging = std::make_shared<HangingTransport>();
    auto slow =
        spawn(executor,
              CredentialedImageGenerator(openAIImages("", 120), vault, hanging).generateImage("x"));
    executor.advanceBy(std::chrono::milliseconds(119999));
    EXPECT_EQ(outcomeOf(slow), "still running");
    executor.advanceBy(std::chrono::milliseconds(1));
    EXPECT_EQ(outcomeOf(slow), "Image generation took too long. Try again.");
    executor.runUntilIdle();
    EXPECT_EQ(hanging->cancelled->load(), 1);

    auto cancelled = spawn(
        executor, CredentialedImageGenerator(openAIImages(), vault, hanging).generateImage("x"));
    cancelled.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(outcomeOf(cancelled), "cancelled");
    EXPECT_EQ(hanging->requests->size(), 1u);
}

struct ImageFixture
    : onlinesettingstest::SettingsFixture<ImageGenerationSettings, ScriptedTransport> {
    void TearDown() override {
        executors.settle();
        executors.main.advanceBy(Duration::seconds(1000));
        executors.settle();
    }
    std::string engineMessage(const ImageGenerationSettings& images) {
        const auto engine = images.makeGenerator();
        return engine.isReady() ? "ready" : engine.availability().message();
    }
};

TEST_F(ImageFixture, TheStatusAndTheEngineReadInTheirOrder) {
    auto images = make();
    EXPECT_EQ(images->statusSummary(), "Off");
    EXPECT_EQ(engineMessage(*images), "Turn on Images for diagrams in Settings > Polish & Style.");
    EXPECT_TRUE(settings->writes().empty());
    images->setEnabled(true);
    EXPECT_EQ(images->statusSummary(), "Enter a valid HTTPS endpoint for images.");
    EXPECT_EQ(engineMessage(*images),
              "Enter a valid HTTPS endpoint for images. Go to Settings > Polish & Style.");
    images->setProvider(ImageProvider::openAI);
    EXPECT_EQ(images->statusSummary(), "On — needs API key");
    EXPECT_EQ(engineMessage(*images),
              "Save your OpenAI image API key in Settings > Polish & Style.");
    credentials->seed(*images->credentialAccount(), "sk-img");
    executors.start(images->refreshCredentialState());
    EXPECT_EQ(images->statusSummary(), "Checking saved key…");
    // A lookup in progress does not count.
    EXPECT_EQ(engineMessage(*images),
              "Save your OpenAI image API key in Settings > Polish & Style.");
    executors.settle();
    EXPECT_EQ(images->statusSummary(), "On — ready");
    EXPECT_EQ(engineMessage(*images), "ready");
    EXPECT_EQ(images->disclosure(),
              "Diagram sends the text you are reshaping to OpenAI. Off until you turn it on.");
}

TEST_F(ImageFixture, ProfilesAreKeptPerProviderAlwaysWithOneHundredTwentySeconds) {
    settings->setString(
        R"({"provider":"azureOpenAI","endpoint":"https://r.openai.azure.com","model":"dep","apiVersion":"v1","timeoutSeconds":30})",
        "orlune.settings.images.azureOpenAI.profile");
    auto images = make();
    EXPECT_EQ(images->endpoint(), "https://r.openai.azure.com");
    EXPECT_EQ(images->configuration().timeoutSeconds, 120);
    images->setProvider(ImageProvider::openAI);
    EXPECT_EQ(images->endpoint(), "https://api.openai.com/v1");
    images->setProvider(ImageProvider::azureOpenAI);
    EXPECT_EQ(images->model(), "dep");
    images->setApiVersion("v1");
    const auto stored =
        nlohmann::json::parse(*settings->string("orlune.settings.images.azureOpenAI.profile"));
    EXPECT_EQ(stored.at("timeoutSeconds"), 120);
    settings->setString(R"({"provider":"openAI"})", "orlune.settings.images.googleImagen.profile");
    EXPECT_EQ(ImageGenerationSettings::storedProfile(ImageProvider::googleImagen, *settings),
              ImageGenerationSettings::defaultProfile(ImageProvider::googleImagen));
}

TEST_F(ImageFixture, SavesCheckTheKeyAndReportTheirTexts) {
    auto images = make();
    EXPECT_FALSE(executors.finish(images->saveAPIKey(std::string("sk"))));
    EXPECT_EQ(images->credentialError(), "Enter a valid HTTPS endpoint before saving a key.");
    images->setProvider(ImageProvider::openAI);
    EXPECT_EQ(images->credentialError(), std::nullopt);
    EXPECT_FALSE(executors.finish(images->saveAPIKey(std::string("sk img"))));
    EXPECT_EQ(images->credentialError(), "Remove spaces and line breaks from the API key.");
    EXPECT_TRUE(credentials->writes.empty());
    EXPECT_TRUE(executors.finish(images->saveAPIKey(std::string(" sk-img\n"))));
    EXPECT_TRUE(images->apiKeyConfigured());
    EXPECT_EQ(credentials->peek(*images->credentialAccount()), "sk-img");
    credentials->refuseWrites = true;
    EXPECT_FALSE(executors.finish(images->saveAPIKey(std::string("sk-2"))));
    EXPECT_EQ(images->credentialError(),
              "Could not save or clear the image API key. Unlock this device and try again.");
    credentials->refuseWrites = false;
    EXPECT_TRUE(executors.finish(images->saveAPIKey(std::string("  "))));
    EXPECT_FALSE(images->apiKeyConfigured());
    auto first = executors.start(images->saveAPIKey(std::string("sk-3")));
    auto second = executors.start(images->saveAPIKey(std::string("sk-4")));
    EXPECT_FALSE(second.take());
    executors.settle();
    EXPECT_TRUE(first.take());
}

TEST_F(ImageFixture, AnAccountChangeDuringASaveReadsTheKeyStateAgain) {
    auto images = make();
    images->setEnabled(true);
    images->setProvider(ImageProvider::openAI);
    auto saving = executors.start(images->saveAPIKey(std::string("sk-img")));
    // While the key is written the user edits the host and comes back; the refreshes the
    // section starts meanwhile are skipped because a save runs.
    images->setEndpoint("https://elsewhere.example.com/v1");
    executors.start(images->refreshCredentialState());
    images->setEndpoint("");
    executors.start(images->refreshCredentialState());
    executors.settle();
    EXPECT_TRUE(saving.take());
    EXPECT_TRUE(images->apiKeyConfigured());
    EXPECT_EQ(images->statusSummary(), "On — ready");
}

TEST_F(ImageFixture, ConnectionTestsRunOneAtATimeAndDropLateResults) {
    auto images = make();
    EXPECT_TRUE(executors.finish(images->saveAPIKey(std::string("sk-img"), openAIImages())));
    executors.finish(images->testConnection());
    EXPECT_EQ(images->connectionTestText(),
              "Turn on Images for diagrams and finish its endpoint, model and key first.");
    images->setEnabled(true);
    images->setProvider(ImageProvider::openAI);
    executors.finish(images->refreshCredentialState());
    ASSERT_TRUE(images->canTestConnection());

    transport = std::make_shared<ScriptedTransport>(
        std::vector{ScriptedTransport::answer(200, imageAnswer(), Duration::seconds(2)),
                    ScriptedTransport::answer(200, imageAnswer(), Duration::seconds(2)),
                    ScriptedTransport::answer(200, imageAnswer(), Duration::seconds(2))});
    images = make();
    images->setProvider(ImageProvider::openAI);
    executors.finish(images->refreshCredentialState());
    auto first = executors.start(images->testConnection());
    executors.settle();
    EXPECT_TRUE(images->isTestingConnection());
    executors.main.advanceBy(Duration::seconds(2));
    executors.settle();
    EXPECT_TRUE(first.done());
    EXPECT_EQ(images->connectionTestText(),
              "Connected — sample image generated. Provider fees may apply.");

    // A second press while testing cancels.
    auto running = executors.start(images->testConnection());
    executors.settle();
    executors.finish(images->testConnection());
    EXPECT_EQ(images->connectionTestText(), "Test cancelled.");
    EXPECT_FALSE(images->isTestingConnection());
    executors.settle();
    EXPECT_TRUE(running.done());
    EXPECT_EQ(images->connectionTestText(), "Test cancelled.");

    // A result that arrives after an edit is dropped.
    auto edited = executors.start(images->testConnection());
    executors.settle();
    images->setModel("gpt-image-1");
    executors.main.advanceBy(Duration::seconds(3));
    executors.settle();
    EXPECT_TRUE(edited.done());
    EXPECT_EQ(images->connectionTestText(), std::nullopt);
}

TEST_F(ImageFixture, EnabledIsWrittenOnEveryAssignment) {
    auto images = make();
    images->setEnabled(false);
    images->setEnabled(false);
    EXPECT_EQ(settings->writesTo("orlune.settings.images.enabled"), 2);
    images->setProvider(ImageProvider::azureOpenAI);
    EXPECT_EQ(settings->writesTo("orlune.settings.images.provider"), 0);
}

} // namespace
} // namespace orlune
