#pragma once

#include "Core/Async/Executor.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelExport.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxRuntime.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizerKit.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

class ModelDownloader;

// The speech-model kit of this build: the sherpa-onnx runtime, when it could be opened, runs
// each model it has an export of (SherpaOnnxModelExport): a streaming export on its online
// recognizer (SherpaOnnxStreamingRecognizer), an offline one on its offline recognizer
// (SherpaOnnxBufferedRecognizer). Without the runtime every recognizer refuses with the reason
// it could not be opened, and a model without an export refuses with its own. Thread-safe.
class SherpaOnnxStreamingRecognizerKit final : public StreamingRecognizerKit {
public:
    struct Parts {
        // SherpaOnnxRuntime::open's answer.
        SherpaOnnxRuntime::Opened runtime;
        // The recognizers' work runs here (a worker that outlives the kit's recognizers).
        Executor* executor = nullptr;
        // Shared by the recognizers' downloads; one of its own when absent.
        std::shared_ptr<ModelDownloader> downloader;
        // The exports the kit runs; SherpaOnnxModelExport::of for each model when empty.
        std::map<StreamingSpeechModel, SherpaOnnxModelExport> exports;
        // The runtime's inference threads per recognizer; half the processors, 1 to 4, when 0.
        int threads = 0;
    };

    explicit SherpaOnnxStreamingRecognizerKit(Parts parts);

    std::optional<std::string> unavailableReason() const override;
    std::optional<std::string> unavailableReasonFor(StreamingSpeechModel model) const override;
    // The export's marker and files of their pinned sizes (SherpaOnnxModelFiles::isInstalled).
    bool holdsInstalledModel(StreamingSpeechModel model,
                             const std::filesystem::path& folder) const override;
    std::shared_ptr<StreamingRecognizer> makeRecognizer(StreamingSpeechModel model) override;

private:
    Parts parts_;
};

} // namespace orlune
