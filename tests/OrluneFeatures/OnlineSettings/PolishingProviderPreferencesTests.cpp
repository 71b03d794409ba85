#include "OrluneFeatures/OnlineSettings/PolishingProviderPreferences.hpp"
#include "tests/Support/Settings/RecordingSettingsStore.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace orlune {
namespace {

using testsupport::RecordingSettingsStore;

struct DefaultCase {
    PolishingProvider provider;
    std::string endpoint;
    std::string model;
    std::string apiVersion;
    double timeout;
};

class PolishingProfileDefaults : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(PolishingProfileDefaults, AnEmptyStoreGivesTheProvidersDefaults) {
    const DefaultCase& c = GetParam();
    auto store = std::make_shared<RecordingSettingsStore>();
    const PolishingAPIConfiguration profile =
        PolishingProviderPreferences{store}.configuration(c.provider);
    EXPECT_EQ(profile.provider, c.provider);
    EXPECT_EQ(profile.endpoint, c.endpoint);
    EXPECT_EQ(profile.model, c.model);
    EXPECT_EQ(profile.apiVersion, c.apiVersion);
    EXPECT_EQ(profile.timeoutSeconds, c.timeout);
    EXPECT_TRUE(store->writes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PolishingProfileDefaults,
    ::testing::Values(
        DefaultCase{PolishingProvider::azureOpenAI, "", "gpt-5", "2025-04-01-preview", 8},
        DefaultCase{PolishingProvider::openAI, "https://api.openai.com/v1", "", "", 15},
        DefaultCase{PolishingProvider::gemini,
                    "https://generativelanguage.googleapis.com/v1beta/openai", "", "", 15},
        DefaultCase{PolishingProvider::anthropic, "https://api.anthropic.com/v1", "", "", 15},
        DefaultCase{PolishingProvider::openRouter, "https://openrouter.ai/api/v1", "", "", 15},
        DefaultCase{PolishingProvider::zAI, "https://api.z.ai/api/paas/v4", "", "", 15},
        DefaultCase{PolishingProvider::qwen, "", "", "", 15},
        DefaultCase{PolishingProvider::ollama, "http://localhost:11434/v1", "", "", 30},
        DefaultCase{PolishingProvider::llamaCPP, "http://localhost:8080/v1", "", "", 30},
        DefaultCase{PolishingProvider::custom, "", "", "", 30}));

TEST(PolishingProviderPreferences, TheLegacyAzureKeysFillOnlyTheAzureProfile) {
    auto store = std::make_shared<RecordingSettingsStore>();
    store->setString("https://legacy.openai.azure.com", "orlune.settings.onlineCleanup.endpoint");
    store->setString("legacy-deployment", "orlune.settings.onlineCleanup.deployment");
    store->setString("2024-10-21", "orlune.settings.onlineCleanup.apiVersion");
    const PolishingProviderPreferences preferences{store};
    const auto azure = preferences.configuration(PolishingProvider::azureOpenAI);
    EXPECT_EQ(azure.endpoint, "https://legacy.openai.azure.com");
    EXPECT_EQ(azure.model, "legacy-deployment");
    EXPECT_EQ(azure.apiVersion, "2024-10-21");
    EXPECT_EQ(azure.timeoutSeconds, 8);
    const auto custom = preferences.configuration(PolishingProvider::custom);
    EXPECT_EQ(custom.endpoint, "");
    EXPECT_EQ(custom.model, "");

    // A provider-scoped value, even an empty one, wins over the legacy key.
    store->setString("", "orlune.settings.polishing.providers.azureOpenAI.endpoint");
    EXPECT_EQ(preferences.configuration(PolishingProvider::azureOpenAI).endpoint, "");
    EXPECT_EQ(preferences.configuration(PolishingProvider::azureOpenAI).model, "legacy-deployment");
}

struct TimeoutCase {
    const char* stored;
    // Nothing: the provider default (15 for openAI); NaN checked apart.
    double expected;
};

TEST(PolishingProviderPreferences, StoredTimeoutsParseOnlyAsAWholeNumberText) {
    const TimeoutCase cases[] = {
        {"20", 20}, {"20.0", 20},   {"12.5", 12.5}, {" 20", 15}, {"20s", 15},
        {"", 15},   {"twenty", 15}, {"200", 200},   {"-3", -3},
    };
    auto store = std::make_shared<RecordingSettingsStore>();
    const PolishingProviderPreferences preferences{store};
    for (const TimeoutCase& c : cases) {
        store->setString(c.stored, "orlune.settings.polishing.providers.openAI.timeout");
        EXPECT_EQ(preferences.configuration(PolishingProvider::openAI).timeoutSeconds, c.expected)
            << '"' << c.stored << '"';
    }
    store->setString("nan", "orlune.settings.polishing.providers.openAI.timeout");
    const auto profile = preferences.configuration(PolishingProvider::openAI);
    EXPECT_TRUE(std::isnan(profile.timeoutSeconds));
    EXPECT_EQ(profile.validationMessage(), "Use a timeout between 5 and 120 seconds.");
}

TEST(PolishingProviderPreferences, TimeoutsAreWrittenShortestWithAPointZeroForWholeNumbers) {
    EXPECT_EQ(PolishingProviderPreferences::timeoutText(15), "15.0");
    EXPECT_EQ(PolishingProviderPreferences::timeoutText(12), "12.0");
    EXPECT_EQ(PolishingProviderPreferences::timeoutText(12.5), "12.5");
    EXPECT_EQ(PolishingProviderPreferences::timeoutText(0.1), "0.1");
    EXPECT_EQ(PolishingProviderPreferences::timeoutText(-5), "-5.0");
}

TEST(PolishingProviderPreferences, SavingWritesTheFourKeysOfItsOwnProviderOnly) {
    auto store = std::make_shared<RecordingSettingsStore>();
    const PolishingProviderPreferences preferences{store};
    preferences.save(PolishingAPIConfiguration(
        PolishingProvider::custom, "  http://192.168.1.5:8000/v1 \n", " model ", "", 12.0));
    using Write = RecordingSettingsStore::Write;
    const std::string prefix = "orlune.settings.polishing.providers.custom.";
    EXPECT_EQ(store->writes(), (std::vector<Write>{
                                   {prefix + "endpoint", std::string("http://192.168.1.5:8000/v1")},
                                   {prefix + "model", std::string("model")},
                                   {prefix + "apiVersion", std::string("")},
                                   {prefix + "timeout", std::string("12.0")},
                               }));
    const auto back = preferences.configuration(PolishingProvider::custom);
    EXPECT_EQ(back.timeoutSeconds, 12);
    EXPECT_EQ(back.endpoint, "http://192.168.1.5:8000/v1");
}

TEST(PolishingProviderPreferences, StoredTextsComeBackTrimmed) {
    auto store = std::make_shared<RecordingSettingsStore>();
    store->setString("  https://api.example.com/v1\t",
                     "orlune.settings.polishing.providers.openAI.endpoint");
    store->setString("\n gpt-x ", "orlune.settings.polishing.providers.openAI.model");
    const auto profile =
        PolishingProviderPreferences{store}.configuration(PolishingProvider::openAI);
    EXPECT_EQ(profile.endpoint, "https://api.example.com/v1");
    EXPECT_EQ(profile.model, "gpt-x");
}

} // namespace
} // namespace orlune
