#pragma once

#include "Cleanup/Images/ImageAPIConfiguration.hpp"
#include "Core/Net/URLRequest.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Services/ImageGenerating.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace orlune {

// Sends one text-to-image request to the service a configuration names and returns exactly one
// PNG or JPEG, vetted before it is handed out. One request, one answer: no retry, no cache.
// Fields never change after construction, so overlapping calls share nothing mutable; any
// tasks. Nothing is logged; the key travels only in its header.
class ImageAPIGenerator final : public ImageGenerating {
public:
    // The prompt of testConnection().
    static constexpr std::string_view connectionTestPrompt =
        "A small green circle on a plain white background.";

    // Trims the key of white space and line breaks. Never fails.
    ImageAPIGenerator(ImageAPIConfiguration configuration, std::string_view apiKey,
                      std::shared_ptr<HTTPTransport> transport);

    // The image for `prompt` (sent exactly as given). Throws ImageAPIError with its user text
    // (notConfigured before anything is sent), or Cancelled when the task is cancelled before
    // sending, while waiting, or by the time the answer arrives.
    Task<GeneratedImage> generateImage(std::string prompt) override;

    // The cheapest request ("1024x1024" at "low", or "1:1") with connectionTestPrompt; passes
    // when an image comes back. Fails as generateImage does.
    Task<GeneratedImage> testConnection();

    // POST to the request URL with the configuration's time-out, "Content-Type:
    // application/json", the key as "api-key" (Azure), "Authorization: Bearer" (OpenAI) or
    // "x-goog-api-key" (Imagen), and the provider's body. Throws ImageAPIError::notConfigured
    // ("Enter a valid image endpoint and model.") without a request URL.
    URLRequest makeRequest(std::string_view prompt, bool isConnectionTest) const;

    const ImageAPIConfiguration& configuration() const { return configuration_; }

private:
    static Task<GeneratedImage> generate(ImageAPIGenerator self, std::string prompt,
                                         bool isConnectionTest);

    ImageAPIConfiguration configuration_;
    std::string apiKey_;
    std::shared_ptr<HTTPTransport> transport_;
};

} // namespace orlune
