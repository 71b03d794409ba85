#pragma once

#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Async/Strand.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Services/SecureCredentialStore.hpp"
#include "Core/Services/SettingsStore.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The only reader and writer of the online polishing keys: one key per provider and server
// origin, under PolishingAPIConfiguration::credentialAccount(). It also carries the key of the
// older single-provider Azure settings ("orlune.settings.onlineCleanup.apiKey"): served for the
// Azure endpoint it belongs to, moved there once, then deleted and marked retired. A legacy
// copy whose deletion failed is deleted again at the first key read of a later start.
//
// A serialised object: every operation runs on its own strand, one at a time, so a migration
// and a save never interleave and a save's read-back follows its own write. Make it with
// std::make_shared; a running operation holds it. Keys never reach a log.
class PolishingCredentialVault : public std::enable_shared_from_this<PolishingCredentialVault> {
public:
    enum class SaveOutcome {
        stored,
        removed,
        // Removed, but the legacy copy of the same account could not be deleted.
        removedLegacyCopyRemains,
        missingAccount,
        // White space or a line break inside the key.
        invalidKey,
        storeFailed,
    };

    static constexpr std::string_view legacyScopeKey =
        "orlune.settings.polishing.legacyAzureCredentialScope";
    static constexpr std::string_view legacyRetiredKey =
        "orlune.settings.polishing.legacyAzureCredentialRetired";
    // Set while a retired legacy copy is still in the secret store; cleared once it is gone.
    static constexpr std::string_view legacyDeletionPendingKey =
        "orlune.settings.polishing.legacyAzureCredentialDeletionPending";
    static constexpr std::string_view unboundScope = "unbound";

    // Records the legacy Azure key's scope on the first creation that finds none (the account of
    // the legacy Azure endpoint, or "unbound"); reads no secret. `executor` runs the strand and
    // must outlive the vault and its operations: a thread pool in the application, so that the
    // Secret Service's D-Bus calls never block the main thread.
    PolishingCredentialVault(std::shared_ptr<SecureCredentialStore> credentials,
                             std::shared_ptr<SettingsStore> settings, Executor& executor);

    PolishingCredentialVault(const PolishingCredentialVault&) = delete;
    PolishingCredentialVault& operator=(const PolishingCredentialVault&) = delete;

    // The stored key of the configuration's account, else, for the legacy scope while not
    // retired, the legacy key; nothing without an account. Runs the one-time migration first.
    // Never fails.
    Task<std::optional<std::string>> apiKey(PolishingAPIConfiguration configuration);
    // Stores the key trimmed of white space at both ends, or removes the stored key when it is
    // absent or blank. Does not migrate.
    Task<SaveOutcome> save(std::optional<std::string> key, PolishingAPIConfiguration configuration);

    // The account the legacy key belongs to; nothing when it is unbound.
    const std::optional<std::string>& legacyAccount() const { return legacyAccount_; }

private:
    static Task<std::optional<std::string>>
    apiKeyOnStrand(std::shared_ptr<PolishingCredentialVault> self,
                   PolishingAPIConfiguration configuration);
    static Task<SaveOutcome> saveOnStrand(std::shared_ptr<PolishingCredentialVault> self,
                                          std::optional<std::string> key,
                                          PolishingAPIConfiguration configuration);

    void migrateLegacyCredentialIfNeeded();
    bool retireLegacyCredential();
    bool deleteLegacyCopy();
    bool retired() const;
    bool inLegacyScope(const PolishingAPIConfiguration& configuration,
                       const std::string& account) const;

    std::shared_ptr<SecureCredentialStore> credentials_;
    std::shared_ptr<SettingsStore> settings_;
    std::optional<std::string> legacyAccount_;
    bool attemptedMigration_ = false;
    Strand strand_;
};

} // namespace orlune
