#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "OrluneFeatures/OnlineSettings/PolishingCredentialVault.hpp"

#include <memory>
#include <string>

namespace orlune {

// The polishing stage's and the reshapes' generator: it holds no key. Every request asks the
// vault for the key of its configuration and builds the provider client (PolishingAPIGenerator,
// with the polishing retries: 3 attempts, 0.3 s doubling to 2 s) for that one request, so a key
// saved or removed in the settings counts from the next request. Immutable; any task, several
// at once.
class CredentialedPolishingGenerator final : public RewriteGenerating {
public:
    CredentialedPolishingGenerator(PolishingAPIConfiguration configuration,
                                   std::shared_ptr<PolishingCredentialVault> vault,
                                   std::shared_ptr<HTTPTransport> transport, int maxOutputTokens);

    // The provider's answer. Throws Cancelled when the caller was cancelled by the time the key
    // was read (nothing is sent then), else whatever the client throws; without a stored key
    // the request goes out with an empty key (local servers may accept it).
    Task<std::string> generate(std::string system, std::string user,
                               std::string rawFallback) override;

    const PolishingAPIConfiguration& configuration() const { return configuration_; }
    int maxOutputTokens() const { return maxOutputTokens_; }

private:
    static Task<std::string> run(PolishingAPIConfiguration configuration,
                                 std::shared_ptr<PolishingCredentialVault> vault,
                                 std::shared_ptr<HTTPTransport> transport, int maxOutputTokens,
                                 std::string system, std::string user, std::string rawFallback);

    PolishingAPIConfiguration configuration_;
    std::shared_ptr<PolishingCredentialVault> vault_;
    std::shared_ptr<HTTPTransport> transport_;
    int maxOutputTokens_;
};

} // namespace orlune
