#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "OrluneSpeech/Online/OnlineAudioFile.hpp"
#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"

#include <memory>
#include <optional>
#include <string>

namespace orlune {

// Checks that an online transcription configuration and its key work by uploading one second
// of generated silence through the same exchange real transcription uses; no microphone and no
// recording of the user is involved. Keeps nothing between runs; runs may overlap.
class TranscriptionAPIConnectionTest {
public:
    static constexpr const char* kExplanation =
        "Sends one second of generated silent sample audio to this provider using your saved "
        "key. No microphone or saved recordings are used. Provider API charges may apply.";
    static constexpr const char* kConnectedMessage =
        "Connected · the API accepted silent audio. Try dictation to check speech recognition.";
    static constexpr const char* kWordsForSilenceMessage =
        "The API responded, but returned words for silent audio. Try dictation to check the "
        "model; speech recognition is not verified.";
    static constexpr const char* kCouldNotFinishMessage =
        "The transcription connection test could not finish.";

    // `connected`, or `failed` with the reason shown to the user.
    class Result {
    public:
        static Result connected() { return Result(std::nullopt); }
        static Result failed(std::string reason) { return Result(std::move(reason)); }

        bool isConnected() const { return !failure_; }
        // The connected text, or the reason of the failure.
        std::string message() const { return failure_ ? *failure_ : kConnectedMessage; }

        bool operator==(const Result&) const = default;

    private:
        explicit Result(std::optional<std::string> failure)
            : failure_(std::move(failure)) {}
        std::optional<std::string> failure_;
    };

    TranscriptionAPIConnectionTest() = delete;

    // One second of 16 kHz mono silence as a WAV file: 32,044 bytes, made anew for every run.
    static OnlineAudioFile silentSample();

    // Uploads the sample once, with no language and no phrases, and says whether the service
    // took it: an empty transcript is `connected`; words are a failure, since a service that
    // hears words in silence is not verified. An invalid configuration fails with its own
    // validation message before the key is read. Throws only Cancelled.
    static Task<Result> run(OnlineTranscriptionConfiguration configuration,
                            OnlineAudioTranscriber::Credential credential,
                            std::shared_ptr<HTTPTransport> transport);
};

} // namespace orlune
