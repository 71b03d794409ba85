#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelExport.hpp"

#include <algorithm>

namespace orlune {

std::optional<SherpaOnnxModelExport> SherpaOnnxModelExport::of(StreamingSpeechModel model) {
    if (model != StreamingSpeechModel::nemotron) {
        return std::nullopt;
    }
    SherpaOnnxModelExport nemotron;
    nemotron.host = kHost;
    nemotron.repository =
        "csukuangfj2/sherpa-onnx-nemotron-speech-streaming-en-0.6b-560ms-int8-2026-04-25";
    nemotron.revision = "main";
    nemotron.files = requiredFiles(model);
    // The whole model is about 800 MB; no one file of it comes near this.
    nemotron.fileLimitBytes = 2'000'000'000;
    return nemotron;
}

std::optional<std::string> SherpaOnnxModelExport::unavailableReason(StreamingSpeechModel model) {
    if (of(model)) {
        return std::nullopt;
    }
    return std::string(displayName(model)) +
           " has no export at its 320 ms setting that the on-device speech runtime can run.";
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
