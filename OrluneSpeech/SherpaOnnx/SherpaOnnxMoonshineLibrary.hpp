#pragma once

#include "OrluneSpeech/Moonshine/MoonshineLibrary.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelExport.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxOfflineDecoder.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxRuntime.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxUtterance.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orlune {

// The Moonshine library's calls answered by the speech runtime's Moonshine configuration (its
// offline recognizer), where libmoonshine.so is absent: the Moonshine engine's manager, streams
// and transcribers run unchanged over it. A transcriber is the runtime's recognizer over the
// export's files in the folder it is loaded from; a stream keeps its audio as an utterance
// decoded in segments (SherpaOnnxUtterance), and its transcript has one line per segment: the
// finished ones complete, the open one's partial text last and incomplete. The model
// architecture and the options the caller names are the library's and not needed here. A
// failure is a negative code whose text errorText gives. Thread-safe; the runtime's work
// blocks the calling thread.
class SherpaOnnxMoonshineLibrary final : public MoonshineLibrary {
public:
    struct Parts {
        std::shared_ptr<const SherpaOnnxRuntime> runtime;
        SherpaOnnxModelExport exported = SherpaOnnxModelExport::moonshine();
        // The runtime's inference threads per transcriber.
        int threads = 1;
        // Times the partial decodings (steady time by default).
        SherpaOnnxUtterance::Clock clock;
    };

    explicit SherpaOnnxMoonshineLibrary(Parts parts);

    std::int32_t loadTranscriberFromFiles(const char* path, std::uint32_t modelArch,
                                          const moonshine_option* options,
                                          std::uint64_t optionCount,
                                          std::int32_t apiVersion) override;
    void freeTranscriber(std::int32_t transcriber) override;
    std::int32_t createStream(std::int32_t transcriber, std::uint32_t flags,
                              float updateInterval) override;
    void freeStream(std::int32_t transcriber, std::int32_t stream) override;
    std::int32_t startStream(std::int32_t transcriber, std::int32_t stream) override;
    std::int32_t stopStream(std::int32_t transcriber, std::int32_t stream) override;
    std::int32_t addAudioToStream(std::int32_t transcriber, std::int32_t stream,
                                  const float* samples, std::uint64_t sampleCount,
                                  std::int32_t sampleRate, std::uint32_t flags) override;
    // Cancelled (from a whole-buffer transcription) passes through between segments.
    std::int32_t transcribeStream(std::int32_t transcriber, std::int32_t stream,
                                  std::uint32_t flags, moonshine_transcript** transcript) override;
    std::int32_t transcribeWithoutStreaming(std::int32_t transcriber, const float* samples,
                                            std::uint64_t sampleCount, std::int32_t sampleRate,
                                            std::uint32_t flags,
                                            moonshine_transcript** transcript) override;
    std::string errorText(std::int32_t code) override;

private:
    // The lines of a transcript and the texts they point into, kept until the next call that
    // writes them.
    struct Transcript {
        std::vector<std::string> texts;
        std::vector<moonshine_line> lines;
        moonshine_transcript view{};
        moonshine_transcript* fill(const std::vector<SherpaOnnxUtterance::Segment>& segments);
    };
    struct Transcriber {
        std::shared_ptr<const SherpaOnnxOfflineDecoder> decoder;
        Transcript whole;
    };
    struct Stream {
        std::int32_t transcriber = -1;
        SherpaOnnxUtterance utterance;
        bool started = false;
        bool stopped = false;
        Transcript transcript;
    };

    // A new error code for `text`.
    std::int32_t fail(std::string text);
    Stream* streamOf(std::int32_t transcriber, std::int32_t stream);

    Parts parts_;
    std::mutex lock_;
    std::int32_t next_ = 1;
    std::map<std::int32_t, Transcriber> transcribers_;
    std::map<std::int32_t, Stream> streams_;
    std::int32_t nextError_ = -1;
    std::map<std::int32_t, std::string> errors_;
};

} // namespace orlune
