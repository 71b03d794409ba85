#include "OrluneSpeech/SherpaOnnx/SherpaOnnxStreamingRecognizer.hpp"

#include "Core/Async/SwitchTo.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneSpeech/Models/ModelDownloader.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelFiles.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManifest.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace orlune {

namespace {

constexpr int kSampleRate = SherpaOnnxSampleQueue::kSampleRate;

} // namespace

std::shared_ptr<SherpaOnnxStreamingRecognizer> SherpaOnnxStreamingRecognizer::make(Parts parts) {
    return std::shared_ptr<SherpaOnnxStreamingRecognizer>(
        new SherpaOnnxStreamingRecognizer(std::move(parts)));
}

SherpaOnnxStreamingRecognizer::SherpaOnnxStreamingRecognizer(Parts parts)
    : parts_(std::move(parts))
    , strand_(parts_.executor != nullptr ? *parts_.executor
                                         : throw std::invalid_argument(
                                               "SherpaOnnxStreamingRecognizer needs an executor")) {
    if (!parts_.runtime || !parts_.downloader || parts_.exported.files.size() != 4) {
        throw std::invalid_argument("SherpaOnnxStreamingRecognizer needs its parts");
    }
}

// The runtime's objects go with the last owner, stream before recognizer.
SherpaOnnxStreamingRecognizer::~SherpaOnnxStreamingRecognizer() {
    stream_.reset();
    recognizer_.reset();
}

bool SherpaOnnxStreamingRecognizer::isLoaded() const {
    return queue_.isOpen();
}

void SherpaOnnxStreamingRecognizer::requireLoaded() const {
    if (!recognizer_ || !stream_) {
        throw OrluneError::transcriberUnavailable(std::string(displayName(parts_.model)) +
                                                  " is not ready yet.");
    }
}

Task<void> SherpaOnnxStreamingRecognizer::downloadAndLoad(LoadOptions options) {
    return downloadAndLoad(shared_from_this(), std::move(options));
}

Task<void> SherpaOnnxStreamingRecognizer::downloadAndLoad(Self self, LoadOptions options) {
    co_await switchTo(self->strand_);
    const std::filesystem::path folder = options.folder;
    co_await SherpaOnnxModelFiles::prepareTransducer(self->parts_.model, self->parts_.exported,
                                                     self->parts_.downloader, std::move(options));
    self->load(folder);
}

void SherpaOnnxStreamingRecognizer::load(const std::filesystem::path& folder) {
    const SherpaOnnxRuntime::Calls& calls = parts_.runtime->calls();
    const SherpaOnnxModelExport& exported = parts_.exported;
    const std::string encoder = (folder / exported.encoder()).string();
    const std::string decoder = (folder / exported.decoder()).string();
    const std::string joiner = (folder / exported.joiner()).string();
    const std::string tokens = (folder / exported.tokens()).string();

    // Zero-initialised as the runtime asks: every field left alone takes its default.
    SherpaOnnxOnlineRecognizerConfig config;
    std::memset(&config, 0, sizeof config);
    config.feat_config.sample_rate = kSampleRate;
    config.model_config.transducer.encoder = encoder.c_str();
    config.model_config.transducer.decoder = decoder.c_str();
    config.model_config.transducer.joiner = joiner.c_str();
    config.model_config.tokens = tokens.c_str();
    config.model_config.num_threads = std::max(1, parts_.threads);
    config.model_config.provider = "cpu";
    config.decoding_method = "greedy_search";

    const std::shared_ptr<const SherpaOnnxRuntime> runtime = parts_.runtime;
    const SherpaOnnxOnlineRecognizer* made = nullptr;
    std::string problem;
    try {
        made = calls.createOnlineRecognizer(&config);
    } catch (const std::exception& error) {
        // The runtime lets ONNX Runtime's errors (a file that is no model) out of its C calls.
        problem = error.what();
    } catch (...) {
        problem = "unknown error";
    }
    if (made == nullptr) {
        OrluneLog::models().error(std::string(rawValue(parts_.model)) +
                                  ": the speech runtime refused the model: " +
                                  (problem.empty() ? "configuration refused" : problem));
        throw StreamingSpeechModelManifest::refusal(parts_.model, repositoryFolder(parts_.model));
    }
    recognizer_ = Recognizer(made, [runtime](const SherpaOnnxOnlineRecognizer* r) {
        runtime->calls().destroyOnlineRecognizer(r);
    });
    stream_ = newStream();
    lastPartial_.clear();
    queue_.open();
}

SherpaOnnxStreamingRecognizer::Stream SherpaOnnxStreamingRecognizer::newStream() const {
    const std::shared_ptr<const SherpaOnnxRuntime> runtime = parts_.runtime;
    const SherpaOnnxOnlineStream* made = runtime->calls().createOnlineStream(recognizer_.get());
    if (made == nullptr) {
        throw OrluneError::transcriberUnavailable(std::string(displayName(parts_.model)) +
                                                  " could not start a stream.");
    }
    // The stream holds its recognizer, so that it always goes first.
    return Stream(made, [runtime, recognizer = recognizer_](const SherpaOnnxOnlineStream* s) {
        runtime->calls().destroyOnlineStream(s);
    });
}

void SherpaOnnxStreamingRecognizer::feed(const PCMBuffer& buffer) {
    if (!queue_.push(buffer)) {
        throw OrluneError::transcriberUnavailable(std::string(displayName(parts_.model)) +
                                                  " is not ready yet.");
    }
}

void SherpaOnnxStreamingRecognizer::acceptPending() {
    const std::vector<float> samples = queue_.take();
    const auto& calls = parts_.runtime->calls();
    constexpr std::size_t kMost = std::numeric_limits<std::int32_t>::max();
    for (std::size_t at = 0; at < samples.size(); at += kMost) {
        const std::size_t n = std::min(kMost, samples.size() - at);
        calls.onlineStreamAcceptWaveform(stream_.get(), kSampleRate, samples.data() + at,
                                         static_cast<std::int32_t>(n));
    }
}

void SherpaOnnxStreamingRecognizer::decodeReady() {
    const auto& calls = parts_.runtime->calls();
    while (calls.isOnlineStreamReady(recognizer_.get(), stream_.get()) != 0) {
        calls.decodeOnlineStream(recognizer_.get(), stream_.get());
    }
}

std::string SherpaOnnxStreamingRecognizer::currentText() const {
    const auto& calls = parts_.runtime->calls();
    const SherpaOnnxOnlineRecognizerResult* result =
        calls.getOnlineStreamResult(recognizer_.get(), stream_.get());
    if (result == nullptr) {
        return {};
    }
    // Sub-word tokens begin words with a space, so the text may start with one.
    std::string text = text::trimmed(result->text != nullptr ? result->text : "");
    calls.destroyOnlineRecognizerResult(result);
    return text;
}

Task<void> SherpaOnnxStreamingRecognizer::decodePending() {
    return decodePending(shared_from_this());
}

Task<void> SherpaOnnxStreamingRecognizer::decodePending(Self self) {
    co_await switchTo(self->strand_);
    self->requireLoaded();
    self->acceptPending();
    self->decodeReady();
    std::string text = self->currentText();
    if (text.empty() || text == self->lastPartial_) {
        co_return;
    }
    self->lastPartial_ = text;
    PartialTextHandler handler;
    {
        std::lock_guard lock(self->lock_);
        handler = self->partialHandler_;
    }
    if (handler) {
        handler(std::move(text));
    }
}

Task<std::string> SherpaOnnxStreamingRecognizer::finishUtterance() {
    return finishUtterance(shared_from_this());
}

Task<std::string> SherpaOnnxStreamingRecognizer::finishUtterance(Self self) {
    co_await switchTo(self->strand_);
    self->requireLoaded();
    self->acceptPending();
    const std::vector<float> silence(kTailPaddingSamples, 0.0F);
    const auto& calls = self->parts_.runtime->calls();
    calls.onlineStreamAcceptWaveform(self->stream_.get(), kSampleRate, silence.data(),
                                     static_cast<std::int32_t>(silence.size()));
    calls.onlineStreamInputFinished(self->stream_.get());
    self->decodeReady();
    co_return self->currentText();
}

Task<void> SherpaOnnxStreamingRecognizer::resetDecoding() {
    return resetDecoding(shared_from_this());
}

Task<void> SherpaOnnxStreamingRecognizer::resetDecoding(Self self) {
    co_await switchTo(self->strand_);
    self->queue_.clear();
    self->lastPartial_.clear();
    self->requireLoaded();
    // A new stream is a new utterance; the loaded model stays.
    self->stream_.reset();
    self->stream_ = self->newStream();
}

Task<void> SherpaOnnxStreamingRecognizer::releaseModels() {
    return releaseModels(shared_from_this());
}

Task<void> SherpaOnnxStreamingRecognizer::releaseModels(Self self) {
    co_await switchTo(self->strand_);
    self->queue_.close();
    self->stream_.reset();
    self->recognizer_.reset();
}

void SherpaOnnxStreamingRecognizer::setPartialTextHandler(PartialTextHandler handler) {
    std::lock_guard lock(lock_);
    partialHandler_ = std::move(handler);
}

} // namespace orlune
