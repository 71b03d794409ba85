#pragma once

#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The online service the tool sends a file to, read from a JSON profile:
//
//     {"provider": "openAICompatible", "endpoint": "http://127.0.0.1:8080/v1",
//      "deployment": "whisper-1", "timeoutSeconds": 60,
//      "apiKeyEnvironment": "ORLUNE_TRANSCRIPTION_KEY", "phrases": ["Orlune"]}
//
// Only "provider" is required; "apiVersion" is read too, and the others take the provider's
// defaults. A key is never read from the profile or the command line: it comes from the
// environment variable the profile names or, without one, from the Secret Service entry the
// application keeps for this provider and endpoint.
struct OnlineProfile {
    OnlineTranscriptionConfiguration configuration;
    std::optional<std::string> apiKeyEnvironment;
    std::vector<std::string> phrases;

    // Throws std::runtime_error with a reason a user can act on: the file cannot be read, is not
    // a JSON object of the fields above, or holds a key.
    static OnlineProfile read(const std::filesystem::path& file);
    // $XDG_CONFIG_HOME/dev.eriverizav.ori/orlune-transcribe.json
    static std::filesystem::path defaultFile();

    // The key: from the named environment variable, else from the Secret Service. Throws
    // std::runtime_error naming the variable or saying that the Secret Service could not be
    // asked, or the missingCredential error when it holds no key for the service.
    std::string apiKey() const;
};

} // namespace orlune
