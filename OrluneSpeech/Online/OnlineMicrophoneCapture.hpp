#pragma once

#include "OrluneSpeech/Audio/AudioEngine.hpp"
#include "OrluneSpeech/Online/OnlineAudioCapturing.hpp"

#include <filesystem>
#include <memory>

namespace orlune {

class LiveAudioLevel;
class LiveAudioTap;
class PreferredAudioInput;
class StreamingAudioCapture;

// The online engine's recording capture: the microphone capture of the streaming engines with
// a recording writer of its own that writes the take, as 16 kHz mono AAC, to
// "<UUID>.m4a" in the private recordings folder (0700; the file 0600, complete only once
// finished). The application's shared recording writer, when given, hears the same audio.
class OnlineMicrophoneCapture final : public OnlineAudioCapturing {
public:
    struct Options {
        // Where the take is written; recordingsFolder() when empty.
        std::filesystem::path folder;
        // The microphone; PulseAudio when absent.
        std::unique_ptr<AudioEngine> engine;
        // The writer of the take; a new one when absent.
        std::shared_ptr<LiveAudioTap> uploadTap;
        // The level history and preferred input; the process-wide ones when absent.
        LiveAudioLevel* levels = nullptr;
        const PreferredAudioInput* preferred = nullptr;
    };

    // The data folder's "DudezuVere/OnlineTranscription": a take whose upload failed is kept
    // there (keptFolder), so it lives with the library's recordings, not in a cache.
    static std::filesystem::path recordingsFolder();
    // Where earlier versions wrote them: the caches folder's "DudezuVere/OnlineTranscription".
    static std::filesystem::path formerRecordingsFolder();

    // Builds the capture of one take; touches no audio hardware and writes nothing yet. Makes
    // the folder private (creating it if needed) and throws std::filesystem::filesystem_error
    // when it cannot or when it is another user's.
    explicit OnlineMicrophoneCapture(std::shared_ptr<LiveAudioTap> secondaryAudioTap);
    OnlineMicrophoneCapture(std::shared_ptr<LiveAudioTap> secondaryAudioTap, Options options);
    // Discards what was not kept.
    ~OnlineMicrophoneCapture() override;
    OnlineMicrophoneCapture(const OnlineMicrophoneCapture&) = delete;
    OnlineMicrophoneCapture& operator=(const OnlineMicrophoneCapture&) = delete;

    bool wasInterrupted() const override;
    Stream<PCMBuffer> start() override;
    void stop() override;
    std::filesystem::path finish() override;
    std::filesystem::path keep() override;
    void discard() override;
    std::string gatedTranscript(std::string text) const override;

    // Where this take is written.
    const std::filesystem::path& url() const { return url_; }
    StreamingAudioCapture& capture() { return *capture_; }

    // Where keep() moves the takes of a recordings folder: KeptUploadRecordings' folder.
    static std::filesystem::path keptFolder(const std::filesystem::path& folder);

private:
    std::shared_ptr<LiveAudioTap> uploadTap_;
    std::filesystem::path url_;
    std::unique_ptr<StreamingAudioCapture> capture_;
    bool kept_ = false;
    bool discarded_ = false;
};

} // namespace orlune
