#include "tests/Support/SherpaOnnx/TinySpeechModels.hpp"

#include "OrluneSpeech/Models/ModelFileDigest.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelFiles.hpp"

namespace orlune::testsupport {

namespace fs = std::filesystem;

namespace {

const fs::path kModels = ORLUNE_TINY_SPEECH_MODELS;

} // namespace

fs::path TinySpeechModels::transducer() {
    return kModels / "transducer";
}

fs::path TinySpeechModels::offlineTransducer() {
    return kModels / "offline-transducer";
}

fs::path TinySpeechModels::moonshine() {
    return kModels / "moonshine";
}

fs::path TinySpeechModels::wrongKind() {
    return kModels / "ctc" / "model.onnx";
}

fs::path TinySpeechModels::brokenEncoder() {
    return kModels / "bad-graph" / "encoder.int8.onnx";
}

fs::path TinySpeechModels::brokenOfflineEncoder() {
    return kModels / "bad-graph" / "offline-encoder.int8.onnx";
}

fs::path TinySpeechModels::brokenPreprocessor() {
    return kModels / "bad-graph" / "preprocess.onnx";
}

fs::path TinySpeechModels::runtimeFolder() {
    return ORLUNE_TEST_SPEECH_RUNTIME;
}

SherpaOnnxRuntime::Opened TinySpeechModels::openRuntime() {
    return SherpaOnnxRuntime::open(std::nullopt, {runtimeFolder()});
}

SherpaOnnxModelExport TinySpeechModels::exportAt(const std::string& host) {
    return exportOf(StreamingSpeechModel::nemotron, host);
}

SherpaOnnxModelExport TinySpeechModels::exportOf(StreamingSpeechModel model,
                                                 const std::string& host) {
    SherpaOnnxModelExport exported = *SherpaOnnxModelExport::of(model);
    exported.host = host;
    return exported;
}

SherpaOnnxModelExport TinySpeechModels::moonshineAt(const std::string& host) {
    SherpaOnnxModelExport exported = SherpaOnnxModelExport::moonshine();
    exported.host = host;
    return exported;
}

void TinySpeechModels::copy(const fs::path& from, const fs::path& folder,
                            const SherpaOnnxModelExport& exported) {
    fs::create_directories(folder);
    for (const std::string& name : exported.files) {
        fs::copy_file(from / name, folder / name, fs::copy_options::overwrite_existing);
    }
    pin(folder, exported);
}

void TinySpeechModels::install(const fs::path& folder) {
    copy(transducer(), folder, exportAt("https://localhost"));
}

void TinySpeechModels::installParakeet(const fs::path& folder) {
    copy(offlineTransducer(), folder,
         exportOf(StreamingSpeechModel::parakeet, "https://localhost"));
}

void TinySpeechModels::installMoonshine(const fs::path& folder) {
    copy(moonshine(), folder, moonshineAt("https://localhost"));
}

void TinySpeechModels::pin(const fs::path& folder) {
    pin(folder, exportAt("https://localhost"));
}

void TinySpeechModels::pin(const fs::path& folder, const SherpaOnnxModelExport& exported) {
    SherpaOnnxModelMarker marker;
    marker.revision = "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00";
    for (const std::string& name : exported.files) {
        marker.files[name] = {ModelFileDigest::sha256(folder / name),
                              static_cast<std::int64_t>(fs::file_size(folder / name))};
    }
    SherpaOnnxModelFiles::writeMarker(folder, exported, marker);
}

} // namespace orlune::testsupport
