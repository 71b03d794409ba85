#include "Core/Base/Sha256.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneFeatures/OnlineSettings/PolishingCredentialVault.hpp"
#include "tests/OrluneFeatures/OnlineSettings/OnlineSettingsFixtures.hpp"
#include "tests/Support/Credentials/TestKeyring.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace orlune {
namespace {

using onlinesettingstest::Executors;
using onlinesettingstest::SwitchableCredentialStore;
using testsupport::RecordingSettingsStore;
using Outcome = PolishingCredentialVault::SaveOutcome;

constexpr const char* legacyEndpoint = "https://legacy.openai.azure.com/openai";
constexpr const char* legacyKeyAccount = "orlune.settings.onlineCleanup.apiKey";

PolishingAPIConfiguration azure(std::string endpoint) {
    return PolishingAPIConfiguration(PolishingProvider::azureOpenAI, endpoint, "gpt-5",
                                     "2025-04-01-preview");
}

std::string azureAccount(const std::string& origin) {
    return "orlune.polishing.azureOpenAI." + sha256Hex(origin);
}

struct VaultFixture : ::testing::Test {
    Executors executors;
    std::shared_ptr<SwitchableCredentialStore> credentials =
        std::make_shared<SwitchableCredentialStore>();
    std::shared_ptr<RecordingSettingsStore> settings = std::make_shared<RecordingSettingsStore>();

    std::shared_ptr<PolishingCredentialVault> makeVault() {
        return std::make_shared<PolishingCredentialVault>(credentials, settings, executors.pool);
    }
    std::optional<std::string> keyFor(PolishingCredentialVault& vault,
                                      const PolishingAPIConfiguration& configuration) {
        return executors.finish(vault.apiKey(configuration));
    }
    Outcome save(PolishingCredentialVault& vault, std::optional<std::string> key,
                 const PolishingAPIConfiguration& configuration) {
        return executors.finish(vault.save(std::move(key), configuration));
    }
    void withLegacyKey(const std::string& key) {
        settings->setString(legacyEndpoint, "orlune.settings.onlineCleanup.endpoint");
        credentials->seed(legacyKeyAccount, key);
    }
};

TEST_F(VaultFixture, AccountsAreTheProviderAndTheDigestOfTheOriginOnly) {
    const PolishingAPIConfiguration a = azure("https://Res.OpenAI.Azure.com/openai/a");
    EXPECT_EQ(a.credentialAccount(), azureAccount("https://res.openai.azure.com"));
    EXPECT_EQ(azure("https://res.openai.azure.com/other").credentialAccount(),
              a.credentialAccount());
    EXPECT_NE(azure("https://res.openai.azure.com:8443/").credentialAccount(),
              a.credentialAccount());
    EXPECT_EQ(azure("https://res.openai.azure.com:8443/").credentialAccount(),
              azureAccount("https://res.openai.azure.com:8443"));
    const PolishingAPIConfiguration other(PolishingProvider::openAI,
                                          "https://res.openai.azure.com/x", "m", "");
    EXPECT_EQ(other.credentialAccount(),
              "orlune.polishing.openAI." + sha256Hex("https://res.openai.azure.com"));
    EXPECT_EQ(azure("not a url").credentialAccount(), std::nullopt);
}

TEST_F(VaultFixture, CreationRecordsTheLegacyScopeOnceAndUnboundWithoutAnEndpoint) {
    {
        auto vault = makeVault();
        EXPECT_EQ(settings->string(PolishingCredentialVault::legacyScopeKey), "unbound");
        EXPECT_EQ(vault->legacyAccount(), std::nullopt);
    }
    auto fresh = std::make_shared<RecordingSettingsStore>();
    fresh->setString(legacyEndpoint, "orlune.settings.onlineCleanup.endpoint");
    auto vault = std::make_shared<PolishingCredentialVault>(credentials, fresh, executors.pool);
    const std::string expected = azureAccount("https://legacy.openai.azure.com");
    EXPECT_EQ(fresh->string(PolishingCredentialVault::legacyScopeKey), expected);
    // Later edits of the legacy endpoint do not move it, and nothing is written again.
    fresh->setString("https://moved.openai.azure.com", "orlune.settings.onlineCleanup.endpoint");
    fresh->forgetWrites();
    auto again = std::make_shared<PolishingCredentialVault>(credentials, fresh, executors.pool);
    EXPECT_EQ(again->legacyAccount(), expected);
    EXPECT_TRUE(fresh->writes().empty());
    EXPECT_TRUE(credentials->reads.empty());
}

struct SaveCase {
    const char* name;
    std::optional<std::string> key;
    bool refuseWrites;
    bool refuseDeletes;
    Outcome expected;
    std::optional<std::string> stored;
};

class VaultSaveOutcomes : public VaultFixture, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(VaultSaveOutcomes, FollowTheStoresAnswer) {
    const SaveCase& c = GetParam();
    const auto configuration = azure("https://res.openai.azure.com");
    const std::string account = *configuration.credentialAccount();
    credentials->seed(account, "old-key");
    credentials->refuseWrites = c.refuseWrites;
    credentials->refuseDeletes = c.refuseDeletes;
    auto vault = makeVault();
    EXPECT_EQ(save(*vault, c.key, configuration), c.expected);
    EXPECT_EQ(credentials->peek(account), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VaultSaveOutcomes,
    ::testing::Values(
        SaveCase{"stored", "sk-new", false, false, Outcome::stored, "sk-new"},
        SaveCase{"trimmed", "  sk-new\n", false, false, Outcome::stored, "sk-new"},
        SaveCase{"inner blank", "sk new", false, false, Outcome::invalidKey, "old-key"},
        SaveCase{"inner line break", "sk\u2028new", false, false, Outcome::invalidKey, "old-key"},
        SaveCase{"removed", std::nullopt, false, false, Outcome::removed, std::nullopt},
        SaveCase{"empty removes", "", false, false, Outcome::removed, std::nullopt},
        SaveCase{"blank removes", " \t ", false, false, Outcome::removed, std::nullopt},
        SaveCase{"write refused", "sk-new", true, false, Outcome::storeFailed, "old-key"},
        SaveCase{"delete refused", std::nullopt, false, true, Outcome::storeFailed, "old-key"}),
    [](const auto& row) {
        std::string name = row.param.name;
        for (char& ch : name) {
            if (ch == ' ') {
                ch = '_';
            }
        }
        return name;
    });

TEST_F(VaultFixture, AConfigurationWithoutAnAccountHasNoKeyAndCannotSaveOne) {
    auto vault = makeVault();
    EXPECT_EQ(save(*vault, "sk", azure("")), Outcome::missingAccount);
    EXPECT_EQ(keyFor(*vault, azure("")), std::nullopt);
    EXPECT_TRUE(credentials->writes.empty());
}

TEST_F(VaultFixture, ALockedSecretServiceSavesNothingAndNeverFallsBackToClearText) {
    credentials->locked = true;
    auto vault = makeVault();
    const auto configuration = azure("https://res.openai.azure.com");
    EXPECT_EQ(save(*vault, "sk-new", configuration), Outcome::storeFailed);
    EXPECT_EQ(keyFor(*vault, configuration), std::nullopt);
    for (const auto& write : settings->writes()) {
        if (const auto* text = std::get_if<std::optional<std::string>>(&write.value)) {
            EXPECT_NE(text->value_or(""), "sk-new") << write.key;
        }
    }
}

TEST_F(VaultFixture, TheLegacyKeyMovesOnceToItsScopeAndIsRetired) {
    withLegacyKey("sk-legacy");
    const LogCapture log;
    auto vault = makeVault();
    const std::string scope = *vault->legacyAccount();
    // Any configuration's first read runs the migration.
    EXPECT_EQ(keyFor(*vault, PolishingAPIConfiguration(PolishingProvider::openAI,
                                                       "https://api.openai.com/v1", "m", "")),
              std::nullopt);
    EXPECT_EQ(credentials->peek(scope), "sk-legacy");
    EXPECT_EQ(credentials->peek(legacyKeyAccount), std::nullopt);
    EXPECT_TRUE(settings->bool_(PolishingCredentialVault::legacyRetiredKey, false));
    EXPECT_TRUE(log.contains("permissions", "Migrated the Azure credential to its endpoint scope"));
    EXPECT_EQ(keyFor(*vault, azure(legacyEndpoint)), "sk-legacy");
    // Another provider on the same server never receives it.
    EXPECT_EQ(keyFor(*vault,
                     PolishingAPIConfiguration(PolishingProvider::openAI, legacyEndpoint, "m", "")),
              std::nullopt);
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.message.find("sk-legacy"), std::string::npos);
    }
}

TEST_F(VaultFixture, AKeyAlreadySavedForTheScopeWinsOverTheLegacyOne) {
    withLegacyKey("sk-legacy");
    auto vault = makeVault();
    credentials->seed(*vault->legacyAccount(), "sk-own");
    EXPECT_EQ(keyFor(*vault, azure(legacyEndpoint)), "sk-own");
    EXPECT_EQ(credentials->peek(*vault->legacyAccount()), "sk-own");
    EXPECT_EQ(credentials->peek(legacyKeyAccount), std::nullopt);
}

TEST_F(VaultFixture, AFailedMigrationKeepsServingTheLegacyKeyAndIsNotRetriedInTheProcess) {
    withLegacyKey("sk-legacy");
    credentials->refuseWrites = true;
    const LogCapture log;
    auto vault = makeVault();
    EXPECT_EQ(keyFor(*vault, azure(legacyEndpoint)), "sk-legacy");
    EXPECT_TRUE(
        log.contains("permissions", "Azure credential migration failed; original retained"));
    EXPECT_FALSE(settings->bool_(PolishingCredentialVault::legacyRetiredKey, false));
    const auto writes = credentials->writes.size();
    EXPECT_EQ(keyFor(*vault, azure(legacyEndpoint)), "sk-legacy");
    EXPECT_EQ(credentials->writes.size(), writes);
}

TEST_F(VaultFixture, ALegacyCopyThatCouldNotBeDeletedIsDeletedAtTheNextStart) {
    withLegacyKey("sk-legacy");
    credentials->refuseDeletes = true;
    const LogCapture log;
    {
        auto vault = makeVault();
        EXPECT_EQ(keyFor(*vault, azure(legacyEndpoint)), "sk-legacy");
        EXPECT_TRUE(log.contains(
            "permissions",
            "Retired the old Azure credential, but its keyring copy could not be removed"));
        // Retired: never served again, even though the copy is still there.
        EXPECT_TRUE(settings->bool_(PolishingCredentialVault::legacyRetiredKey, false));
        EXPECT_EQ(credentials->peek(legacyKeyAccount), "sk-legacy");
    }
    credentials->refuseDeletes = false;
    auto nextStart = makeVault();
    EXPECT_EQ(keyFor(*nextStart, azure("https://elsewhere.example.com")), std::nullopt);
    EXPECT_EQ(credentials->peek(legacyKeyAccount), std::nullopt);
    EXPECT_FALSE(settings->bool_(PolishingCredentialVault::legacyDeletionPendingKey, false));
    // Once gone, later starts leave the legacy account alone.
    credentials->writes.clear();
    auto later = makeVault();
    (void)keyFor(*later, azure(legacyEndpoint));
    EXPECT_TRUE(credentials->writes.empty());
}

TEST_F(VaultFixture, RemovingTheScopesKeyRetiresAndDeletesTheLegacyCopy) {
    withLegacyKey("sk-legacy");
    auto vault = makeVault();
    EXPECT_EQ(save(*vault, std::nullopt, azure(legacyEndpoint)), Outcome::removed);
    EXPECT_TRUE(settings->bool_(PolishingCredentialVault::legacyRetiredKey, false));
    EXPECT_EQ(credentials->peek(legacyKeyAccount), std::nullopt);
    EXPECT_EQ(keyFor(*vault, azure(legacyEndpoint)), std::nullopt);
}

TEST_F(VaultFixture, ARemovalWhoseLegacyCopyStaysSaysSo) {
    withLegacyKey("sk-legacy");
    auto vault = makeVault();
    credentials->refuseDeletesOf = legacyKeyAccount;
    EXPECT_EQ(save(*vault, std::nullopt, azure(legacyEndpoint)), Outcome::removedLegacyCopyRemains);
    EXPECT_TRUE(settings->bool_(PolishingCredentialVault::legacyRetiredKey, false));
    EXPECT_EQ(keyFor(*vault, azure(legacyEndpoint)), std::nullopt);
    // After a store, the same failure is only logged.
    EXPECT_EQ(save(*vault, "sk-new", azure(legacyEndpoint)), Outcome::stored);
}

// The same outcomes against the real Secret Service on the private D-Bus.
TEST(PolishingCredentialVaultSecretService, StoresReadsAndRemovesKeys) {
    if (!testsupport::useTestKeyring()) {
        if (testsupport::keyringRequired()) {
            FAIL() << "the keyring service is not up";
        }
        GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
    }
    Executors executors;
    const std::string service =
        "dev.eriverizav.ori.credentials.test." + Uuid::random().uuidString();
    auto credentials = std::make_shared<SecretServiceCredentialStore>(service);
    auto settings = std::make_shared<RecordingSettingsStore>();
    auto vault = std::make_shared<PolishingCredentialVault>(credentials, settings, executors.pool);
    const PolishingAPIConfiguration configuration(PolishingProvider::anthropic,
                                                  "https://api.anthropic.com/v1", "claude", "");
    EXPECT_EQ(executors.finish(vault->save(std::string(" sk-ant-1 "), configuration)),
              Outcome::stored);
    EXPECT_EQ(credentials->read(*configuration.credentialAccount()), "sk-ant-1");
    EXPECT_EQ(executors.finish(vault->apiKey(configuration)), "sk-ant-1");
    EXPECT_EQ(executors.finish(vault->save(std::string("sk ant"), configuration)),
              Outcome::invalidKey);
    EXPECT_EQ(executors.finish(vault->save(std::nullopt, configuration)), Outcome::removed);
    EXPECT_EQ(executors.finish(vault->apiKey(configuration)), std::nullopt);
    EXPECT_EQ(executors.finish(vault->save(std::nullopt, configuration)), Outcome::removed);
}

} // namespace
} // namespace orlune
