#include "OrluneFeatures/OnlineSettings/PolishingCredentialVault.hpp"

#include "Core/Async/SwitchTo.hpp"
#include "Core/Credentials/APIKeyText.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Settings/PreferenceDefaults.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"

namespace orlune {
namespace {

const std::string& legacyKeyAccount() {
    static const std::string account(PreferenceKeys::onlineCleanupAPIKey);
    return account;
}

bool hasText(const std::optional<std::string>& value) {
    return value && !value->empty();
}

// The older single-provider Azure settings as a configuration, for the scope of its key.
PolishingAPIConfiguration legacyAzureConfiguration(const SettingsStore& settings) {
    const std::string endpoint =
        settings.string(PreferenceKeys::onlineCleanupEndpoint).value_or("");
    const std::string deployment = settings.string(PreferenceKeys::onlineCleanupDeployment)
                                       .value_or(std::string(PreferenceDefaults::azureDeployment));
    const std::string apiVersion = settings.string(PreferenceKeys::onlineCleanupAPIVersion)
                                       .value_or(std::string(PreferenceDefaults::azureAPIVersion));
    return PolishingAPIConfiguration(PolishingProvider::azureOpenAI, endpoint, deployment,
                                     apiVersion, 8.0);
}

} // namespace

PolishingCredentialVault::PolishingCredentialVault(
    std::shared_ptr<SecureCredentialStore> credentials, std::shared_ptr<SettingsStore> settings,
    Executor& executor)
    : credentials_(std::move(credentials))
    , settings_(std::move(settings))
    , strand_(executor) {
    if (auto recorded = settings_->string(legacyScopeKey)) {
        if (*recorded != unboundScope) {
            legacyAccount_ = *recorded;
        }
        return;
    }
    // Fixed from now on: later edits of the Azure endpoint do not move the legacy key's scope.
    legacyAccount_ = legacyAzureConfiguration(*settings_).credentialAccount();
    settings_->setString(legacyAccount_.value_or(std::string(unboundScope)), legacyScopeKey);
}

Task<std::optional<std::string>>
PolishingCredentialVault::apiKey(PolishingAPIConfiguration configuration) {
    return apiKeyOnStrand(shared_from_this(), std::move(configuration));
}

Task<PolishingCredentialVault::SaveOutcome>
PolishingCredentialVault::save(std::optional<std::string> key,
                               PolishingAPIConfiguration configuration) {
    return saveOnStrand(shared_from_this(), std::move(key), std::move(configuration));
}

Task<std::optional<std::string>>
PolishingCredentialVault::apiKeyOnStrand(std::shared_ptr<PolishingCredentialVault> self,
                                         PolishingAPIConfiguration configuration) {
    co_await switchTo(self->strand_);
    self->migrateLegacyCredentialIfNeeded();
    const std::optional<std::string> account = configuration.credentialAccount();
    if (!account) {
        co_return std::nullopt;
    }
    std::optional<std::string> stored = self->credentials_->read(*account);
    if (hasText(stored)) {
        co_return stored;
    }
    if (!self->retired() && self->inLegacyScope(configuration, *account)) {
        co_return self->credentials_->read(legacyKeyAccount());
    }
    co_return std::nullopt;
}

Task<PolishingCredentialVault::SaveOutcome>
PolishingCredentialVault::saveOnStrand(std::shared_ptr<PolishingCredentialVault> self,
                                       std::optional<std::string> key,
                                       PolishingAPIConfiguration configuration) {
    co_await switchTo(self->strand_);
    const std::optional<std::string> account = configuration.credentialAccount();
    if (!account) {
        co_return SaveOutcome::missingAccount;
    }
    if (key) {
        key = text::trimmed(*key);
        if (APIKeyText::containsWhitespace(*key)) {
            co_return SaveOutcome::invalidKey;
        }
        if (key->empty()) {
            key.reset();
        }
    }
    const bool legacyScope = self->inLegacyScope(configuration, *account);
    if (!key && legacyScope) {
        // A removal retires the legacy key first, so it is never served in place of this one.
        self->settings_->setBool(true, legacyRetiredKey);
    }
    if (!self->credentials_->writeVerified(key, *account)) {
        co_return SaveOutcome::storeFailed;
    }
    const std::optional<std::string> readBack = self->credentials_->read(*account);
    if (key) {
        if (readBack != key) {
            OrluneLog::permissions().error("Could not store the selected provider credential");
            co_return SaveOutcome::storeFailed;
        }
        if (legacyScope) {
            self->retireLegacyCredential();
        }
        co_return SaveOutcome::stored;
    }
    if (hasText(readBack)) {
        OrluneLog::permissions().error("Could not store the selected provider credential");
        co_return SaveOutcome::storeFailed;
    }
    if (legacyScope && !self->retireLegacyCredential()) {
        co_return SaveOutcome::removedLegacyCopyRemains;
    }
    co_return SaveOutcome::removed;
}

bool PolishingCredentialVault::retired() const {
    return settings_->bool_(legacyRetiredKey, false);
}

bool PolishingCredentialVault::inLegacyScope(const PolishingAPIConfiguration& configuration,
                                             const std::string& account) const {
    return configuration.provider == PolishingProvider::azureOpenAI && legacyAccount_ &&
           *legacyAccount_ == account;
}

void PolishingCredentialVault::migrateLegacyCredentialIfNeeded() {
    if (attemptedMigration_) {
        return;
    }
    if (retired()) {
        // A retired copy that could not be deleted at an earlier start is deleted now.
        if (settings_->bool_(legacyDeletionPendingKey, false)) {
            attemptedMigration_ = true;
            deleteLegacyCopy();
        }
        return;
    }
    attemptedMigration_ = true;
    if (!legacyAccount_) {
        return;
    }
    const std::optional<std::string> legacyKey = credentials_->read(legacyKeyAccount());
    if (!hasText(legacyKey)) {
        return;
    }
    const std::optional<std::string> own = credentials_->read(*legacyAccount_);
    // A key the user already saved for that endpoint wins over the legacy one.
    const std::string keep = hasText(own) ? *own : *legacyKey;
    if (!credentials_->writeVerified(keep, *legacyAccount_) ||
        credentials_->read(*legacyAccount_) != keep) {
        OrluneLog::permissions().error("Azure credential migration failed; original retained");
        return;
    }
    if (!retireLegacyCredential()) {
        return;
    }
    OrluneLog::permissions().notice("Migrated the Azure credential to its endpoint scope");
}

bool PolishingCredentialVault::retireLegacyCredential() {
    // Set even when the deletion fails, so a retired key is never served again.
    settings_->setBool(true, legacyRetiredKey);
    if (deleteLegacyCopy()) {
        return true;
    }
    OrluneLog::permissions().error(
        "Retired the old Azure credential, but its keyring copy could not be removed");
    return false;
}

bool PolishingCredentialVault::deleteLegacyCopy() {
    const bool deleted = credentials_->writeVerified(std::nullopt, legacyKeyAccount());
    if (!deleted) {
        settings_->setBool(true, legacyDeletionPendingKey);
    } else if (settings_->bool_(legacyDeletionPendingKey, false)) {
        settings_->setBool(false, legacyDeletionPendingKey);
    }
    return deleted;
}

} // namespace orlune
