#include "OrluneFeatures/OnlineSettings/ImageCredentialVault.hpp"

#include "Core/Async/SwitchTo.hpp"

namespace orlune {

ImageCredentialVault::ImageCredentialVault(std::shared_ptr<SecureCredentialStore> credentials,
                                           Executor& executor)
    : credentials_(std::move(credentials))
    , strand_(executor) {}

Task<std::optional<std::string>> ImageCredentialVault::apiKey(ImageAPIConfiguration configuration) {
    return apiKeyOnStrand(shared_from_this(), std::move(configuration));
}

Task<bool> ImageCredentialVault::save(std::optional<std::string> key,
                                      ImageAPIConfiguration configuration) {
    return saveOnStrand(shared_from_this(), std::move(key), std::move(configuration));
}

Task<std::optional<std::string>>
ImageCredentialVault::apiKeyOnStrand(std::shared_ptr<ImageCredentialVault> self,
                                     ImageAPIConfiguration configuration) {
    co_await switchTo(self->strand_);
    const std::optional<std::string> account = configuration.credentialAccount();
    if (!account) {
        co_return std::nullopt;
    }
    co_return self->credentials_->read(*account);
}

Task<bool> ImageCredentialVault::saveOnStrand(std::shared_ptr<ImageCredentialVault> self,
                                              std::optional<std::string> key,
                                              ImageAPIConfiguration configuration) {
    co_await switchTo(self->strand_);
    const std::optional<std::string> account = configuration.credentialAccount();
    if (!account) {
        co_return false;
    }
    co_return self->credentials_->writeVerified(key, *account);
}

} // namespace orlune
