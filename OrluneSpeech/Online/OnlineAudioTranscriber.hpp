#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Services/AudioTranscribing.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "Core/Transcription/OnlineTranscriptionProgress.hpp"
#include "OrluneSpeech/Online/OnlineAudioFile.hpp"
#include "OrluneSpeech/Online/OnlineAudioUpload.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orlune {

// Turns one audio file into text through the online transcription service the user
// configured: reads the key once, sends the file as it is when it fits the provider or else
// as WAV parts, strictly one after the other, reports progress after each, and joins the
// texts. Nothing is retried. A value: copies share only the transport, which must take
// concurrent requests; every operation works on its own copy, so the object may go while one
// runs. Any executor: file work runs on threads of its own.
//
// Failures are OnlineTranscriptionError (texts in Core) or Cancelled, except that transcribe
// and resolvingCredential pass the credential reader's own error on unchanged, and transcribe
// passes on what prepareAudio throws. Keys are never logged.
class OnlineAudioTranscriber final : public AudioTranscribing {
public:
    // The longest audio accepted: one hour, and a little more for a live take stopped at its
    // one-hour limit.
    static constexpr double kMaximumDuration = 3600;
    static constexpr double kRecordingMaximumDuration = 3605;

    // Yields the API key, or throws.
    using Credential = std::function<Task<std::string>()>;
    // Reads one file to upload (file, maximum duration in seconds).
    using ReadAudio = std::function<Task<OnlineAudioFile>(std::filesystem::path, double)>;
    // Decides between the file itself and WAV parts (file, maximum duration in seconds).
    using PrepareAudio = std::function<Task<OnlineAudioUpload>(std::filesystem::path, double)>;
    // Told how many parts are done; awaited before the next part starts.
    using Progress = std::function<Task<void>(OnlineTranscriptionProgress)>;

    // Reads the key through `credential`, files through OnlineAudioFile::read and plans
    // uploads through OnlineAudioUpload::prepare for the configuration's provider. An empty
    // `progress` reports nothing.
    OnlineAudioTranscriber(OnlineTranscriptionConfiguration configuration, Credential credential,
                           std::shared_ptr<HTTPTransport> transport, Progress progress = {});
    // The same with a key given as text.
    static OnlineAudioTranscriber withKey(OnlineTranscriptionConfiguration configuration,
                                          std::string apiKey,
                                          std::shared_ptr<HTTPTransport> transport,
                                          Progress progress = {});

    TranscriptionEngine engine() const override { return TranscriptionEngine::onlineAPI; }
    // The transcript of `file`: the parts' non-empty texts joined by one space. `language`
    // (may be empty) becomes the OpenAI-compatible "language"; `vocabulary` (may be empty)
    // is sent as the prompt or the MAI phrase list, the first 100 phrases. When a part of
    // several fails, throws incompleteTranscription with the counts and that part's error, and
    // no partial text. The parts' folder is gone when it returns, fails or is cancelled.
    Task<std::string> transcribe(std::filesystem::path file, std::string language,
                                 std::vector<std::string> vocabulary) override;

    // A copy whose key was read and checked now (invalidConfiguration, the reader's error,
    // missingCredential, invalidCredential); `forRecording` lets it take a live take of up to
    // kRecordingMaximumDuration.
    Task<OnlineAudioTranscriber> resolvingCredential(bool forRecording) const;
    // Uploads `audio` once and returns its trimmed text.
    Task<std::string> upload(OnlineAudioFile audio, std::string language,
                             std::vector<std::string> phrases) const;
    // Reads `file` with readAudio and uploads it like `upload`.
    Task<std::string> uploadPart(std::filesystem::path file, std::string language,
                                 std::vector<std::string> phrases) const;

    // Throws missingCredential for an empty key, invalidCredential for one holding any white
    // space or line break (never trimmed).
    static void validateKey(const std::string& key);

    OnlineTranscriptionConfiguration configuration;
    Credential credential;
    std::shared_ptr<HTTPTransport> transport;
    ReadAudio readAudio;
    PrepareAudio prepareAudio;
    Progress progress;
    double maximumDuration = kMaximumDuration;

private:
    static Task<std::string> run(OnlineAudioTranscriber self, std::filesystem::path file,
                                 std::string language, std::vector<std::string> phrases);
    static Task<std::string> send(OnlineAudioTranscriber self, std::optional<OnlineAudioFile> audio,
                                  std::optional<std::filesystem::path> file, std::string language,
                                  std::vector<std::string> phrases);
    static Task<OnlineAudioTranscriber> resolve(OnlineAudioTranscriber self, bool forRecording);
};

} // namespace orlune
