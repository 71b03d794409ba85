#include "OrluneSpeech/SherpaOnnx/SherpaOnnxOfflineDecoder.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/Trimming.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace orlune {

namespace {

// The runtime lets ONNX Runtime's errors out of its C calls; they are told here, never lost.
template <class Call>
std::string failureOf(Call&& call) {
    try {
        call();
        return {};
    } catch (const std::exception& error) {
        return std::string(error.what()).empty() ? "unknown error" : error.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

SherpaOnnxOfflineDecoder::SherpaOnnxOfflineDecoder(std::shared_ptr<const SherpaOnnxRuntime> runtime,
                                                   const SherpaOnnxModelExport& exported,
                                                   const std::filesystem::path& folder, int threads,
                                                   const OrluneError& refusal)
    : runtime_(std::move(runtime)) {
    if (!runtime_ || !exported.isOffline()) {
        throw std::invalid_argument(
            "SherpaOnnxOfflineDecoder needs a runtime and an offline export");
    }
    std::vector<std::string> paths;
    for (const std::string& name : exported.files) {
        paths.push_back((folder / name).string());
    }
    // Zero-initialised as the runtime asks: every field left alone takes its default (the
    // feature dimension included, which a NeMo encoder states itself).
    SherpaOnnxOfflineRecognizerConfig config;
    std::memset(&config, 0, sizeof config);
    config.feat_config.sample_rate = kSampleRate;
    SherpaOnnxOfflineModelConfig& model = config.model_config;
    if (exported.layout == SherpaOnnxModelExport::Layout::moonshine) {
        model.moonshine.preprocessor = paths.at(0).c_str();
        model.moonshine.encoder = paths.at(1).c_str();
        model.moonshine.uncached_decoder = paths.at(2).c_str();
        model.moonshine.cached_decoder = paths.at(3).c_str();
    } else {
        model.transducer.encoder = paths.at(0).c_str();
        model.transducer.decoder = paths.at(1).c_str();
        model.transducer.joiner = paths.at(2).c_str();
        model.model_type = "nemo_transducer";
    }
    model.tokens = paths.back().c_str();
    model.num_threads = std::max(1, threads);
    model.provider = "cpu";
    config.decoding_method = "greedy_search";

    const SherpaOnnxRuntime::Calls& calls = runtime_->calls();
    std::string problem = failureOf([&] { recognizer_ = calls.createOfflineRecognizer(&config); });
    if (recognizer_ == nullptr) {
        OrluneLog::models().error(folder.filename().string() +
                                  ": the speech runtime refused the model: " +
                                  (problem.empty() ? "configuration refused" : problem));
        throw refusal;
    }
}

SherpaOnnxOfflineDecoder::~SherpaOnnxOfflineDecoder() {
    runtime_->calls().destroyOfflineRecognizer(recognizer_);
}

std::string SherpaOnnxOfflineDecoder::decode(std::span<const float> samples) const {
    if (samples.empty()) {
        return {};
    }
    if (samples.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("too much audio for one decoding");
    }
    const SherpaOnnxRuntime::Calls& calls = runtime_->calls();
    const auto destroyStream = [&calls](const SherpaOnnxOfflineStream* s) {
        calls.destroyOfflineStream(s);
    };
    const auto destroyResult = [&calls](const SherpaOnnxOfflineRecognizerResult* r) {
        calls.destroyOfflineRecognizerResult(r);
    };
    std::string text;
    const std::string problem = failureOf([&] {
        const std::unique_ptr<const SherpaOnnxOfflineStream, decltype(destroyStream)> stream(
            calls.createOfflineStream(recognizer_), destroyStream);
        if (!stream) {
            throw std::runtime_error("no stream");
        }
        calls.acceptWaveformOffline(stream.get(), kSampleRate, samples.data(),
                                    static_cast<std::int32_t>(samples.size()));
        calls.decodeOfflineStream(recognizer_, stream.get());
        const std::unique_ptr<const SherpaOnnxOfflineRecognizerResult, decltype(destroyResult)>
            result(calls.getOfflineStreamResult(stream.get()), destroyResult);
        if (result && result->text != nullptr) {
            text = result->text;
        }
    });
    if (!problem.empty()) {
        OrluneLog::models().error("the speech runtime could not decode the audio: " + problem);
        throw OrluneError::transcriberUnavailable(
            "The on-device speech runtime could not decode the audio.");
    }
    // Sub-word tokens begin words with a space, so the text may start with one.
    return text::trimmed(text);
}

} // namespace orlune
