#include "OrluneSpeech/SherpaOnnx/SherpaOnnxBufferedRecognizer.hpp"

#include "Core/Async/SwitchTo.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Models/ModelDownloader.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelFiles.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManifest.hpp"

#include <stdexcept>

namespace orlune {

std::shared_ptr<SherpaOnnxBufferedRecognizer> SherpaOnnxBufferedRecognizer::make(Parts parts) {
    return std::shared_ptr<SherpaOnnxBufferedRecognizer>(
        new SherpaOnnxBufferedRecognizer(std::move(parts)));
}

SherpaOnnxBufferedRecognizer::SherpaOnnxBufferedRecognizer(Parts parts)
    : parts_(std::move(parts))
    , strand_(parts_.executor != nullptr
                  ? *parts_.executor
                  : throw std::invalid_argument("SherpaOnnxBufferedRecognizer needs an executor")) {
    if (!parts_.runtime || !parts_.downloader ||
        parts_.exported.layout != SherpaOnnxModelExport::Layout::offlineTransducer) {
        throw std::invalid_argument("SherpaOnnxBufferedRecognizer needs its parts");
    }
    if (!parts_.clock) {
        parts_.clock = &std::chrono::steady_clock::now;
    }
}

bool SherpaOnnxBufferedRecognizer::isLoaded() const {
    return queue_.isOpen();
}

void SherpaOnnxBufferedRecognizer::requireLoaded() const {
    if (!decoder_ || !utterance_) {
        throw OrluneError::transcriberUnavailable(std::string(displayName(parts_.model)) +
                                                  " is not ready yet.");
    }
}

SherpaOnnxBufferedRecognizer::PartialTextHandler SherpaOnnxBufferedRecognizer::handler() const {
    std::lock_guard lock(lock_);
    return partialHandler_;
}

Task<void> SherpaOnnxBufferedRecognizer::downloadAndLoad(LoadOptions options) {
    return downloadAndLoad(shared_from_this(), std::move(options));
}

Task<void> SherpaOnnxBufferedRecognizer::downloadAndLoad(Self self, LoadOptions options) {
    co_await switchTo(self->strand_);
    const std::filesystem::path folder = options.folder;
    co_await SherpaOnnxModelFiles::prepareTransducer(self->parts_.model, self->parts_.exported,
                                                     self->parts_.downloader, std::move(options));
    self->load(folder);
}

void SherpaOnnxBufferedRecognizer::load(const std::filesystem::path& folder) {
    const StreamingSpeechModel model = parts_.model;
    auto decoder = std::make_shared<const SherpaOnnxOfflineDecoder>(
        parts_.runtime, parts_.exported, folder, parts_.threads,
        StreamingSpeechModelManifest::refusal(model, repositoryFolder(model)));
    utterance_.emplace(
        [decoder](std::span<const float> samples) { return decoder->decode(samples); },
        parts_.clock);
    decoder_ = std::move(decoder);
    lastPartial_.clear();
    queue_.open();
}

void SherpaOnnxBufferedRecognizer::feed(const PCMBuffer& buffer) {
    if (!queue_.push(buffer)) {
        throw OrluneError::transcriberUnavailable(std::string(displayName(parts_.model)) +
                                                  " is not ready yet.");
    }
}

Task<void> SherpaOnnxBufferedRecognizer::decodePending() {
    return decodePending(shared_from_this());
}

Task<void> SherpaOnnxBufferedRecognizer::decodePending(Self self) {
    co_await switchTo(self->strand_);
    self->requireLoaded();
    self->utterance_->append(self->queue_.take());
    const PartialTextHandler handler = self->handler();
    if (!handler) {
        co_return;
    }
    self->utterance_->decodePartial();
    std::string text = self->utterance_->text();
    if (text.empty() || text == self->lastPartial_) {
        co_return;
    }
    self->lastPartial_ = text;
    handler(std::move(text));
}

Task<std::string> SherpaOnnxBufferedRecognizer::finishUtterance() {
    return finishUtterance(shared_from_this());
}

Task<std::string> SherpaOnnxBufferedRecognizer::finishUtterance(Self self) {
    co_await switchTo(self->strand_);
    self->requireLoaded();
    self->utterance_->append(self->queue_.take());
    self->utterance_->finish();
    co_return self->utterance_->text();
}

Task<void> SherpaOnnxBufferedRecognizer::resetDecoding() {
    return resetDecoding(shared_from_this());
}

Task<void> SherpaOnnxBufferedRecognizer::resetDecoding(Self self) {
    co_await switchTo(self->strand_);
    self->queue_.clear();
    self->lastPartial_.clear();
    {
        std::lock_guard lock(self->lock_);
        self->partialHandler_ = nullptr;
    }
    self->requireLoaded();
    self->utterance_->reset();
}

Task<void> SherpaOnnxBufferedRecognizer::releaseModels() {
    return releaseModels(shared_from_this());
}

Task<void> SherpaOnnxBufferedRecognizer::releaseModels(Self self) {
    co_await switchTo(self->strand_);
    self->queue_.close();
    self->utterance_.reset();
    self->decoder_.reset();
}

void SherpaOnnxBufferedRecognizer::setPartialTextHandler(PartialTextHandler handler) {
    std::lock_guard lock(lock_);
    partialHandler_ = std::move(handler);
}

} // namespace orlune
