#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelExport.hpp"

#include <algorithm>

namespace orlune {

std::optional<SherpaOnnxModelExport> SherpaOnnxModelExport::of(StreamingSpeechModel model) {
    SherpaOnnxModelExport exported;
    exported.host = kHost;
    exported.revision = "main";
    exported.files = requiredFiles(model);
    exported.downloadBytes = downloadSizeBytes(model);
    // The encoders are the largest files, about 650 MB; no one file comes near this.
    exported.fileLimitBytes = 2'000'000'000;
    switch (model) {
    case StreamingSpeechModel::nemotron:
        exported.layout = Layout::streamingTransducer;
        exported.repository =
            "csukuangfj2/sherpa-onnx-nemotron-speech-streaming-en-0.6b-560ms-int8-2026-04-25";
        return exported;
    case StreamingSpeechModel::parakeet:
        exported.layout = Layout::offlineTransducer;
        exported.repository =
            "csukuangfj2/sherpa-onnx-nemo-parakeet-unified-en-0.6b-int8-non-streaming";
        return exported;
    }
    return std::nullopt;
}

SherpaOnnxModelExport SherpaOnnxModelExport::moonshine() {
    SherpaOnnxModelExport exported;
    exported.layout = Layout::moonshine;
    exported.host = kHost;
    exported.repository = "csukuangfj/sherpa-onnx-moonshine-base-en-int8";
    exported.revision = "main";
    // The preprocessor stays in 32-bit floats in the export; the rest is 8-bit.
    exported.files = {"preprocess.onnx", "encode.int8.onnx", "uncached_decode.int8.onnx",
                      "cached_decode.int8.onnx", "tokens.txt"};
    // About 290 MB in all, the uncached decoder the largest file.
    exported.downloadBytes = 290'000'000;
    exported.fileLimitBytes = 500'000'000;
    return exported;
}

std::optional<std::string> SherpaOnnxModelExport::unavailableReason(StreamingSpeechModel model) {
    if (of(model)) {
        return std::nullopt;
    }
    return std::string(displayName(model)) +
           " has no export that the on-device speech runtime can run.";
}

std::string SherpaOnnxModelExport::url(const std::string& name,
                                       const std::string& atRevision) const {
    return host + "/" + repository + "/resolve/" + atRevision + "/" + name;
}

bool SherpaOnnxModelExport::pinsRevision() const {
    return revision.size() == 40 && std::all_of(revision.begin(), revision.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace orlune
