/*
 * Maps each online transcription provider to its fixed facts: display name, default model, API
 * version, endpoint and request limits. The functions are stateless, and the text views they
 * return point to string literals, so they stay valid for the whole run.
 */
#include "Core/Transcription/OnlineTranscriptionProvider.hpp"

namespace orlune {

std::string_view displayName(OnlineTranscriptionProvider provider) {
    switch (provider) {
    case OnlineTranscriptionProvider::azureMAI:
        return "MAI Transcribe 2 (Azure preview)";
    case OnlineTranscriptionProvider::openAICompatible:
        return "OpenAI-compatible API";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return {};
}

std::string_view defaultDeployment(OnlineTranscriptionProvider provider) {
    switch (provider) {
    case OnlineTranscriptionProvider::azureMAI:
        return "MAI-Transcribe-2";
    case OnlineTranscriptionProvider::openAICompatible:
        return "whisper-1";
    }
    return {};
}

std::string_view defaultAPIVersion(OnlineTranscriptionProvider provider) {
    return provider == OnlineTranscriptionProvider::azureMAI ? "2025-10-15" : "";
}

std::string_view defaultEndpoint(OnlineTranscriptionProvider provider) {
    return provider == OnlineTranscriptionProvider::openAICompatible ? "https://api.openai.com/v1"
                                                                     : "";
}

OnlineTranscriptionCapabilities capabilities(OnlineTranscriptionProvider provider) {
    switch (provider) {
    // The length limit is 7199 because two hours are 2 * 3600 = 7200 seconds.
    case OnlineTranscriptionProvider::azureMAI:
        // Just under the service's published 250 MB and two-hour limits.
        return {249'999'999, 7199, {"wav", "mp3", "flac"}};
    case OnlineTranscriptionProvider::openAICompatible:
        // Same order as above: size, length, formats. The format lists differ: flac is listed only
        // for Azure MAI, and m4a, mp4 and webm only here.
        return {25'000'000, 600, {"wav", "mp3", "m4a", "mp4", "webm"}};
    }
    return {};
}

} // namespace orlune
