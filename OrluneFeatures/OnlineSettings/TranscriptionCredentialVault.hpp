#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Strand.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Services/SecureCredentialStore.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"

#include <memory>
#include <optional>
#include <string>

namespace orlune {

// The only reader and writer of the online transcription keys: one per provider and server
// origin, under OnlineTranscriptionConfiguration::credentialAccountName() (the origin in clear).
// No cache, no other state. A serialised object: its operations run one at a time on its own
// strand. Make it with std::make_shared; a running operation holds it. Never logs.
class TranscriptionCredentialVault
    : public std::enable_shared_from_this<TranscriptionCredentialVault> {
public:
    // `executor` runs the strand (a thread pool in the application) and must outlive the vault.
    TranscriptionCredentialVault(std::shared_ptr<SecureCredentialStore> credentials,
                                 Executor& executor);

    TranscriptionCredentialVault(const TranscriptionCredentialVault&) = delete;
    TranscriptionCredentialVault& operator=(const TranscriptionCredentialVault&) = delete;

    // The stored key, unchanged. Throws OnlineTranscriptionError: invalidConfiguration without
    // an account, missingCredential when nothing (or an empty text) is stored, also when the
    // secret store cannot be asked.
    Task<std::string> apiKey(OnlineTranscriptionConfiguration configuration);
    // Stores the key trimmed at both ends, or deletes the stored key for none or a blank key;
    // returns the store's verified answer. Throws invalidConfiguration without an account and
    // invalidCredential for white space or a line break inside the key (nothing is written).
    Task<bool> save(std::optional<std::string> key, OnlineTranscriptionConfiguration configuration);

private:
    static Task<std::string> apiKeyOnStrand(std::shared_ptr<TranscriptionCredentialVault> self,
                                            OnlineTranscriptionConfiguration configuration);
    static Task<bool> saveOnStrand(std::shared_ptr<TranscriptionCredentialVault> self,
                                   std::optional<std::string> key,
                                   OnlineTranscriptionConfiguration configuration);

    std::shared_ptr<SecureCredentialStore> credentials_;
    Strand strand_;
};

} // namespace orlune
