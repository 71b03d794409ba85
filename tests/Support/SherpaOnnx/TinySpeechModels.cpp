#include "tests/Support/SherpaOnnx/TinySpeechModels.hpp"

#include "OrluneSpeech/Models/ModelFileDigest.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelFiles.hpp"

namespace orlune::testsupport {

namespace fs = std::filesystem;

fs::path TinySpeechModels::transducer() {
    return fs::path(ORLUNE_TINY_SPEECH_MODELS) / "transducer";
}

fs::path TinySpeechModels::wrongKind() {
    return fs::path(ORLUNE_TINY_SPEECH_MODELS) / "ctc" / "model.onnx";
}

fs::path TinySpeechModels::brokenEncoder() {
    return fs::path(ORLUNE_TINY_SPEECH_MODELS) / "bad-graph" / "encoder.int8.onnx";
}

fs::path TinySpeechModels::runtimeFolder() {
    return ORLUNE_TEST_SPEECH_RUNTIME;
}

SherpaOnnxRuntime::Opened TinySpeechModels::openRuntime() {
    return SherpaOnnxRuntime::open(std::nullopt, {runtimeFolder()});
}

SherpaOnnxModelExport TinySpeechModels::exportAt(const std::string& host) {
    SherpaOnnxModelExport exported = *SherpaOnnxModelExport::of(StreamingSpeechModel::nemotron);
    exported.host = host;
    return exported;
}

void TinySpeechModels::install(const fs::path& folder) {
    fs::create_directories(folder);
    for (const std::string& name : exportAt("https://localhost").files) {
        fs::copy_file(transducer() / name, folder / name, fs::copy_options::overwrite_existing);
    }
    pin(folder);
}

void TinySpeechModels::pin(const fs::path& folder) {
    const SherpaOnnxModelExport exported = exportAt("https://localhost");
    SherpaOnnxModelMarker marker;
    marker.revision = "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00";
    for (const std::string& name : exported.files) {
        marker.files[name] = {ModelFileDigest::sha256(folder / name),
                              static_cast<std::int64_t>(fs::file_size(folder / name))};
    }
    SherpaOnnxModelFiles::writeMarker(folder, exported, marker);
}

} // namespace orlune::testsupport
