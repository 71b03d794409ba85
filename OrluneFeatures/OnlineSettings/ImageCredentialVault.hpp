#pragma once

#include "Cleanup/Images/ImageAPIConfiguration.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Async/Strand.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Services/SecureCredentialStore.hpp"

#include <memory>
#include <optional>
#include <string>

namespace orlune {

// The only reader and writer of the image provider's keys, under
// ImageAPIConfiguration::credentialAccount() (provider and a SHA-256 digest of the endpoint's
// origin). Each operation is one store call; no cache. A serialised object on its own strand;
// make it with std::make_shared. Never logs.
class ImageCredentialVault : public std::enable_shared_from_this<ImageCredentialVault> {
public:
    // `executor` runs the strand (a thread pool in the application) and must outlive the vault.
    ImageCredentialVault(std::shared_ptr<SecureCredentialStore> credentials, Executor& executor);

    ImageCredentialVault(const ImageCredentialVault&) = delete;
    ImageCredentialVault& operator=(const ImageCredentialVault&) = delete;

    // The stored key as stored; nothing without an account or a stored key.
    Task<std::optional<std::string>> apiKey(ImageAPIConfiguration configuration);
    // The store's verified write of `key` (none removes); false without an account. Trimming
    // and checking the key are the caller's.
    Task<bool> save(std::optional<std::string> key, ImageAPIConfiguration configuration);

private:
    static Task<std::optional<std::string>>
    apiKeyOnStrand(std::shared_ptr<ImageCredentialVault> self, ImageAPIConfiguration configuration);
    static Task<bool> saveOnStrand(std::shared_ptr<ImageCredentialVault> self,
                                   std::optional<std::string> key,
                                   ImageAPIConfiguration configuration);

    std::shared_ptr<SecureCredentialStore> credentials_;
    Strand strand_;
};

} // namespace orlune
