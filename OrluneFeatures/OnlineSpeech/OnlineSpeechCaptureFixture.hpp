#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Stream.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Base/RawEnum.hpp"
#include "Core/Services/SpeechTranscribing.hpp"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace orlune {

// A scripted online speech transcriber that plays the stages of an online take (recording,
// uploading, result, failure) without a microphone or a network, for demonstrations and
// interface tests. Engine `onlineAPI`. Make it with std::make_shared: a take's task holds the
// fixture until it ends. One take at a time.
class OnlineSpeechCaptureFixture final
    : public SpeechTranscribing,
      public std::enable_shared_from_this<OnlineSpeechCaptureFixture> {
public:
    enum class Mode {
        recording, // waits for a stop, then "uploads" and delivers the text
        upload,    // stays in the upload stage for 600 s
        result,    // delivers the text at once
        error,     // fails with the online network error
    };

    // How long the upload stage of `upload` lasts.
    static constexpr Duration kUploadStage = Duration::seconds(600);

    // Takes play on `executor`, which must outlive them.
    OnlineSpeechCaptureFixture(Executor& executor, Mode mode, std::string text,
                               Duration uploadDelay);

    Mode mode() const { return mode_; }
    const std::string& text() const { return text_; }
    Duration uploadDelay() const { return uploadDelay_; }

    using SpeechTranscribing::transcribe;
    TranscriptionEngine engine() const override { return TranscriptionEngine::onlineAPI; }
    // `transcribing`, then (after the upload delay) `finalized` with the text, or the mode's
    // error; whatever the arguments. Stopping the stream from the reading side ends the take.
    Stream<TranscriptEvent> transcribe(std::string localeIdentifier,
                                       std::vector<std::string> vocabulary) override;
    // Does nothing.
    void beginRun() override {}
    // Sends the one stop a `recording` take waits for; later calls have no effect. A stop asked
    // before the take waits for it. Any thread.
    void requestStop() override;

private:
    OnlineSpeechCaptureFixture(Executor& executor, Mode mode, std::string text,
                               Duration uploadDelay, Stream<std::monostate>::Pair stops);
    static Task<void> play(std::shared_ptr<OnlineSpeechCaptureFixture> self,
                           Continuation<TranscriptEvent> events);

    Executor* executor_;
    Mode mode_;
    std::string text_;
    Duration uploadDelay_;
    Stream<std::monostate> stops_;
    Continuation<std::monostate> stopContinuation_;
};

template <>
struct EnumTable<OnlineSpeechCaptureFixture::Mode> {
    using M = OnlineSpeechCaptureFixture::Mode;
    static constexpr std::array cases{
        std::pair{M::recording, std::string_view("recording")},
        std::pair{M::upload, std::string_view("upload")},
        std::pair{M::result, std::string_view("result")},
        std::pair{M::error, std::string_view("error")},
    };
};

} // namespace orlune
