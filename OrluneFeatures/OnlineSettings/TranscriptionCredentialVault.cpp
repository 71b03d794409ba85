#include "OrluneFeatures/OnlineSettings/TranscriptionCredentialVault.hpp"

#include "Core/Async/SwitchTo.hpp"
#include "Core/Credentials/APIKeyText.hpp"
#include "Core/Text/Trimming.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"

namespace orlune {

using Kind = OnlineTranscriptionError::Kind;

TranscriptionCredentialVault::TranscriptionCredentialVault(
    std::shared_ptr<SecureCredentialStore> credentials, Executor& executor)
    : credentials_(std::move(credentials))
    , strand_(executor) {}

Task<std::string>
TranscriptionCredentialVault::apiKey(OnlineTranscriptionConfiguration configuration) {
    return apiKeyOnStrand(shared_from_this(), std::move(configuration));
}

Task<bool> TranscriptionCredentialVault::save(std::optional<std::string> key,
                                              OnlineTranscriptionConfiguration configuration) {
    return saveOnStrand(shared_from_this(), std::move(key), std::move(configuration));
}

Task<std::string>
TranscriptionCredentialVault::apiKeyOnStrand(std::shared_ptr<TranscriptionCredentialVault> self,
                                             OnlineTranscriptionConfiguration configuration) {
    co_await switchTo(self->strand_);
    const std::optional<std::string> account = configuration.credentialAccountName();
    if (!account) {
        throw OnlineTranscriptionError(Kind::invalidConfiguration);
    }
    std::optional<std::string> stored = self->credentials_->read(*account);
    if (!stored || stored->empty()) {
        throw OnlineTranscriptionError(Kind::missingCredential);
    }
    co_return std::move(*stored);
}

Task<bool>
TranscriptionCredentialVault::saveOnStrand(std::shared_ptr<TranscriptionCredentialVault> self,
                                           std::optional<std::string> key,
                                           OnlineTranscriptionConfiguration configuration) {
    co_await switchTo(self->strand_);
    const std::optional<std::string> account = configuration.credentialAccountName();
    if (!account) {
        throw OnlineTranscriptionError(Kind::invalidConfiguration);
    }
    if (key) {
        key = text::trimmed(*key);
        if (APIKeyText::containsWhitespace(*key)) {
            throw OnlineTranscriptionError(Kind::invalidCredential);
        }
        if (key->empty()) {
            key.reset();
        }
    }
    co_return self->credentials_->writeVerified(key, *account);
}

} // namespace orlune
