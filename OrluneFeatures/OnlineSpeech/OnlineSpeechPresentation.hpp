#pragma once

namespace orlune {

// The fixed texts that explain online speech to the user.
struct OnlineSpeechPresentation {
    // The notice of the online transcription settings.
    static constexpr const char* notice =
        "Online speech is optional and off by default. Finish sends audio directly to your "
        "selected endpoint. Live takes also finish and send automatically at one hour. Imported "
        "audio can be up to one hour. Longer uploads may be sent in ordered parts to fit your "
        "provider's request limits. There are no live words; text appears after upload and "
        "transcription. An interruption also ends and sends that audio segment. Imports and "
        "re-transcription send the selected audio file. API polishing is a separate choice. "
        "Provider charges and retention policies may apply.";
    // The hint for Azure endpoints: which key and endpoint to use.
    static constexpr const char* azureSpeechHint =
        "Use your Azure AI Services resource key and speech endpoint "
        "(*.cognitiveservices.azure.com), not its Azure OpenAI endpoint (*.openai.azure.com). "
        "No model deployment is needed.";
    // Added to the failure message of a take that used online speech and kept no recording
    // (it failed before one was made, or the user discarded it).
    static constexpr const char* uploadNotKeptMessage =
        "The upload recording was not kept. Try Again records a new take; it does not resend "
        "this audio. No other speech engine was used.";
    // Added instead when the take's recording was kept for another upload.
    static constexpr const char* uploadKeptMessage =
        "The recording was kept: Send again uploads it once more, Discard removes it. No other "
        "speech engine was used.";
    // The status while a kept recording is sent again.
    static constexpr const char* sendingKeptUploadTitle = "Sending the kept recording again\u2026";
};

} // namespace orlune
