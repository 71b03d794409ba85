#pragma once

#include "Cleanup/Images/ImageAPIConfiguration.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Services/ImageGenerating.hpp"
#include "OrluneFeatures/OnlineSettings/ImageCredentialVault.hpp"

#include <memory>
#include <optional>
#include <string>

namespace orlune {

// The image generator handed to reshaping: a copy of the configuration and the vault, never
// the key. Every request reads the key anew, builds a fresh ImageAPIGenerator and runs it
// against the configuration's time-out. A caller sees an image, an ImageAPIError (another
// error becomes requestFailed, the deadline timedOut) or Cancelled. Immutable; any task.
class CredentialedImageGenerator final : public ImageGenerating {
public:
    CredentialedImageGenerator(ImageAPIConfiguration configuration,
                               std::shared_ptr<ImageCredentialVault> vault,
                               std::shared_ptr<HTTPTransport> transport);

    Task<GeneratedImage> generateImage(std::string prompt) override;
    // The client's connection test (its own fixed prompt), by the same path.
    Task<GeneratedImage> testConnection();

    const ImageAPIConfiguration& configuration() const { return configuration_; }

private:
    static Task<GeneratedImage> run(ImageAPIConfiguration configuration,
                                    std::shared_ptr<ImageCredentialVault> vault,
                                    std::shared_ptr<HTTPTransport> transport,
                                    std::optional<std::string> prompt);

    ImageAPIConfiguration configuration_;
    std::shared_ptr<ImageCredentialVault> vault_;
    std::shared_ptr<HTTPTransport> transport_;
};

} // namespace orlune
