#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Strand.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelExport.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxOfflineDecoder.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxRuntime.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxSampleQueue.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxUtterance.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizer.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orlune {

class ModelDownloader;

// The recognizer of a streaming engine whose model the speech runtime reads only whole (its
// offline recognizer: Parakeet Unified's non-streaming export): the audio of an utterance is
// kept and decoded in segments (SherpaOnnxUtterance), so a take ends with the whole model's
// text and, while someone listens for partial text, the open segment is decoded now and then.
//
// - downloadAndLoad: as the streaming recognizer's (the marker's check, a download with consent,
//   the caller's check), then the offline transducer's structure check and the load. Every
//   refusal is OrluneError::transcriberUnavailable naming what failed.
// - feed converts each buffer to 16 kHz mono at once; decodePending hands what was fed to the
//   utterance, which decodes each full segment, and tells the partial-text handler of a changed
//   text; finishUtterance decodes the rest and returns the whole text.
// - A partial text is decoded only while a handler is set; resetDecoding forgets the handler,
//   so a whole-file transcription (which sets none) decodes every segment once.
//
// A serialised object: its tasks run on its own strand over the executor it is given (the
// runtime's calls block), one at a time. Held by std::shared_ptr.
class SherpaOnnxBufferedRecognizer final
    : public StreamingRecognizer,
      public std::enable_shared_from_this<SherpaOnnxBufferedRecognizer> {
public:
    struct Parts {
        std::shared_ptr<const SherpaOnnxRuntime> runtime;
        StreamingSpeechModel model = StreamingSpeechModel::parakeet;
        // An offline transducer's export.
        SherpaOnnxModelExport exported;
        std::shared_ptr<ModelDownloader> downloader;
        // A worker; it must outlive the recognizer.
        Executor* executor = nullptr;
        // The runtime's inference threads.
        int threads = 1;
        // Times the partial decodings (steady time by default).
        SherpaOnnxUtterance::Clock clock;
    };

    static std::shared_ptr<SherpaOnnxBufferedRecognizer> make(Parts parts);

    Task<void> downloadAndLoad(LoadOptions options) override;
    void feed(const PCMBuffer& buffer) override;
    Task<void> decodePending() override;
    Task<std::string> finishUtterance() override;
    Task<void> resetDecoding() override;
    Task<void> releaseModels() override;
    void setPartialTextHandler(PartialTextHandler handler) override;

    // Whether a model is loaded (any thread; for tests).
    bool isLoaded() const;

private:
    using Self = std::shared_ptr<SherpaOnnxBufferedRecognizer>;

    explicit SherpaOnnxBufferedRecognizer(Parts parts);

    static Task<void> downloadAndLoad(Self self, LoadOptions options);
    static Task<void> decodePending(Self self);
    static Task<std::string> finishUtterance(Self self);
    static Task<void> resetDecoding(Self self);
    static Task<void> releaseModels(Self self);

    // On the strand.
    void load(const std::filesystem::path& folder);
    void requireLoaded() const;
    PartialTextHandler handler() const;

    Parts parts_;
    Strand strand_;
    // What feed queues from the caller's executor, open while a model is loaded.
    SherpaOnnxSampleQueue queue_;

    // On the strand.
    std::shared_ptr<const SherpaOnnxOfflineDecoder> decoder_;
    std::optional<SherpaOnnxUtterance> utterance_;
    std::string lastPartial_;

    // Guarded by lock_.
    mutable std::mutex lock_;
    PartialTextHandler partialHandler_;
};

} // namespace orlune
