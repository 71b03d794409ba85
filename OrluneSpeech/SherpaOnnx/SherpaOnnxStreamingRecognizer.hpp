#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Strand.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelExport.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxRuntime.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxSampleQueue.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizer.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

class ModelDownloader;

// The streaming recognizer of one model on the sherpa-onnx runtime: the runtime's online
// recognizer over the model's export, one stream per utterance.
//
// - downloadAndLoad: checks the folder against its marker (sizes and digests pinned at the
//   download); when that fails and downloading is allowed, installs the export afresh; then the
//   caller's check, the structure check the runtime needs (SherpaOnnxTransducerCheck), and the
//   load. Every refusal is OrluneError::transcriberUnavailable naming what failed; an error the
//   runtime throws while loading becomes one too.
// - feed converts the buffer to 16 kHz mono at once and queues it; decodePending hands the
//   queue to the runtime and decodes what is ready, telling the partial-text handler of a new
//   hypothesis; finishUtterance adds a little silence so that the model's look-ahead covers the
//   last words, ends the input and returns the final text.
//
// A serialised object: its tasks run on its own strand over the executor it is given (the
// runtime's calls block), one at a time; callers resume on their own executors. Held by
// std::shared_ptr.
class SherpaOnnxStreamingRecognizer final
    : public StreamingRecognizer,
      public std::enable_shared_from_this<SherpaOnnxStreamingRecognizer> {
public:
    struct Parts {
        std::shared_ptr<const SherpaOnnxRuntime> runtime;
        StreamingSpeechModel model = StreamingSpeechModel::nemotron;
        SherpaOnnxModelExport exported;
        std::shared_ptr<ModelDownloader> downloader;
        // A worker; it must outlive the recognizer.
        Executor* executor = nullptr;
        // The runtime's inference threads.
        int threads = 1;
    };

    // The silence added before the input ends, in samples at 16 kHz (0.5 s).
    static constexpr std::size_t kTailPaddingSamples = 8000;

    static std::shared_ptr<SherpaOnnxStreamingRecognizer> make(Parts parts);
    ~SherpaOnnxStreamingRecognizer() override;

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
    using Self = std::shared_ptr<SherpaOnnxStreamingRecognizer>;
    using Recognizer = std::shared_ptr<const SherpaOnnxOnlineRecognizer>;
    using Stream = std::shared_ptr<const SherpaOnnxOnlineStream>;

    explicit SherpaOnnxStreamingRecognizer(Parts parts);

    static Task<void> downloadAndLoad(Self self, LoadOptions options);
    static Task<void> decodePending(Self self);
    static Task<std::string> finishUtterance(Self self);
    static Task<void> resetDecoding(Self self);
    static Task<void> releaseModels(Self self);

    // On the strand.
    void load(const std::filesystem::path& folder);
    Stream newStream() const;
    void acceptPending();
    void decodeReady();
    std::string currentText() const;
    void requireLoaded() const;

    Parts parts_;
    Strand strand_;

    // On the strand.
    Recognizer recognizer_;
    Stream stream_;
    std::string lastPartial_;

    // What feed queues from the caller's executor, open while a model is loaded.
    SherpaOnnxSampleQueue queue_;
    // Guarded by lock_.
    mutable std::mutex lock_;
    PartialTextHandler partialHandler_;
};

} // namespace orlune
