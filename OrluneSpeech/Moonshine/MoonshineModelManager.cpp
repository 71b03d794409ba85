#include "OrluneSpeech/Moonshine/MoonshineModelManager.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "Core/Engines/ByteCountText.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Files/SpeechModelAudioFile.hpp"
#include "OrluneSpeech/Models/ModelDownloader.hpp"
#include "OrluneSpeech/Moonshine/MoonshineCApi.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelFiles.hpp"
#include "OrluneSpeech/Moonshine/MoonshineStream.hpp"
#include "OrluneSpeech/Moonshine/MoonshineTranscriber.hpp"
#include "OrluneSpeech/Moonshine/MoonshineTranscriptLines.hpp"

#include <stdexcept>
#include <system_error>

namespace orlune {

namespace {

using Status = ModelAvailability::Status;

void report(const MoonshineModelPreparing::StatusHandler& onStatus, const Status& status) {
    if (onStatus) {
        onStatus(status);
    }
}

bool somethingAt(const std::filesystem::path& path) {
    std::error_code error;
    const auto type = std::filesystem::symlink_status(path, error).type();
    return type != std::filesystem::file_type::not_found &&
           type != std::filesystem::file_type::none;
}

} // namespace

std::shared_ptr<MoonshineModelManager> MoonshineModelManager::make(Parts parts) {
    return std::shared_ptr<MoonshineModelManager>(new MoonshineModelManager(std::move(parts)));
}

MoonshineModelManager::MoonshineModelManager(Parts parts)
    : directory_(std::move(parts.directory))
    , library_(std::move(parts.library))
    , libraryUnavailableReason_(std::move(parts.libraryUnavailableReason))
    , source_(parts.source
                  ? std::move(parts.source)
                  : std::make_shared<MoonshineModelInstaller>(MoonshineModelInstaller::Parts{
                        std::move(parts.manifest),
                        parts.downloader ? std::move(parts.downloader)
                                         : std::make_shared<ModelDownloader>(),
                        std::move(parts.availableCapacity)}))
    , strand_(parts.executor != nullptr
                  ? *parts.executor
                  : throw std::invalid_argument("MoonshineModelManager needs an executor"))
    , lines_(std::make_shared<MoonshineTranscriptLines>()) {
    if (directory_.empty()) {
        throw std::invalid_argument("MoonshineModelManager needs a model folder");
    }
    if (!library_ && libraryUnavailableReason_.empty()) {
        libraryUnavailableReason_ = "The Moonshine library is not loaded.";
    }
}

MoonshineModelManager::~MoonshineModelManager() = default;

std::optional<std::string> MoonshineModelManager::unavailableReason() const {
    if (library_) {
        return std::nullopt;
    }
    return libraryUnavailableReason_;
}

std::optional<std::string> MoonshineModelManager::downloadSizeText() const {
    return byteCountFileText(source_->downloadBytes());
}

void MoonshineModelManager::validateLease(const Uuid& lease) const {
    checkCancellation();
    if (!lease_ || *lease_ != lease) {
        // Released (or another take's): this take's results are gone.
        throw Cancelled();
    }
}

void MoonshineModelManager::loadTranscriber() {
    // No options: the model's own files are all it needs.
    transcriber_ = std::make_unique<MoonshineTranscriber>(library_, directory_,
                                                          MOONSHINE_MODEL_ARCH_MEDIUM_STREAMING,
                                                          MoonshineTranscriber::Options{});
    loaded_ = true;
}

void MoonshineModelManager::dropTranscriber() {
    stream_.reset();
    transcriber_.reset();
    loaded_ = false;
}

Task<void> MoonshineModelManager::prepare(PrepareOptions options, StatusHandler onStatus) {
    return prepare(shared_from_this(), options, std::move(onStatus));
}

Task<void> MoonshineModelManager::prepare(std::shared_ptr<MoonshineModelManager> self,
                                          PrepareOptions options, StatusHandler onStatus) {
    co_await switchTo(self->strand_);
    if (self->transcriber_) {
        report(onStatus, Status::ready());
        co_return;
    }
    if (self->preparing_) {
        throw OrluneError::transcriberUnavailable(kStillPreparing);
    }
    self->preparing_ = true;
    std::exception_ptr failure;
    try {
        co_await runPreparation(self, options, onStatus);
    } catch (...) {
        failure = std::current_exception();
    }
    self->preparing_ = false;
    if (failure) {
        self->dropTranscriber();
        if (!isCancelled() && !isCancellation(failure)) {
            report(onStatus, Status::failed(userFacingDescription(failure)));
        }
        std::rethrow_exception(failure);
    }
}

Task<void> MoonshineModelManager::runPreparation(std::shared_ptr<MoonshineModelManager> self,
                                                 PrepareOptions options, StatusHandler onStatus) {
    if (!self->library_) {
        // Nothing to download for: the engine cannot run here.
        throw OrluneError::transcriberUnavailable(self->libraryUnavailableReason_);
    }
    const bool present = somethingAt(self->directory_);
    if (!options.allowDownload && !present) {
        report(onStatus, Status::notDownloaded());
        co_return;
    }
    report(onStatus, Status::loading());
    std::exception_ptr checkFailure;
    try {
        self->source_->verify(self->directory_);
    } catch (...) {
        checkFailure = std::current_exception();
    }
    checkCancellation();
    if (checkFailure) {
        if (!options.allowDownload) {
            std::rethrow_exception(checkFailure);
        }
        // Only the user's own request replaces a folder that is there.
        if (!options.userInitiated && present) {
            std::rethrow_exception(checkFailure);
        }
        self->source_->storagePreflight(self->directory_);
        std::function<void(double)> onProgress = [onStatus](double fraction) {
            report(onStatus, Status::downloading(fraction));
        };
        co_await self->source_->install(self->directory_, std::move(onProgress));
        checkCancellation();
    }
    report(onStatus, Status::loading());
    self->loadTranscriber();
    checkCancellation();
    report(onStatus, Status::ready());
}

Task<Uuid> MoonshineModelManager::beginLease() {
    return beginLease(shared_from_this());
}

Task<Uuid> MoonshineModelManager::beginLease(std::shared_ptr<MoonshineModelManager> self) {
    co_await switchTo(self->strand_);
    checkCancellation();
    if (!self->transcriber_) {
        throw OrluneError::transcriberUnavailable(kNotPrepared);
    }
    if (self->lease_) {
        throw OrluneError::transcriberUnavailable(kLeaseHeld);
    }
    self->lease_ = Uuid::random();
    co_return *self->lease_;
}

Task<void> MoonshineModelManager::endLease(Uuid lease) {
    return endLease(shared_from_this(), lease);
}

Task<void> MoonshineModelManager::endLease(std::shared_ptr<MoonshineModelManager> self,
                                           Uuid lease) {
    co_await switchTo(self->strand_);
    if (!self->lease_ || *self->lease_ != lease) {
        co_return;
    }
    if (self->stream_) {
        self->stream_->removeAllListeners();
    }
    self->stream_.reset();
    self->lines_ = std::make_shared<MoonshineTranscriptLines>();
    self->lease_.reset();
}

Task<void> MoonshineModelManager::unload() {
    return unload(shared_from_this());
}

Task<void> MoonshineModelManager::unload(std::shared_ptr<MoonshineModelManager> self) {
    co_await switchTo(self->strand_);
    if (self->lease_ || self->preparing_) {
        throw OrluneError::transcriberUnavailable(kBusy);
    }
    self->dropTranscriber();
}

Task<void> MoonshineModelManager::startStream(Uuid lease) {
    return startStream(shared_from_this(), lease);
}

Task<void> MoonshineModelManager::startStream(std::shared_ptr<MoonshineModelManager> self,
                                              Uuid lease) {
    co_await switchTo(self->strand_);
    self->validateLease(lease);
    if (!self->transcriber_) {
        throw Cancelled();
    }
    auto lines = std::make_shared<MoonshineTranscriptLines>();
    self->lines_ = lines;
    self->stream_.reset();
    self->stream_ = self->transcriber_->createStream(0, 0.5F);
    // The listener writes into this stream's lines only.
    self->stream_->addListener([lines](const MoonshineStreamEvent& event) {
        if (event.kind == MoonshineStreamEvent::Kind::error) {
            lines->record(event.error);
        } else {
            lines->record(event.line.id, event.line.text);
        }
    });
    self->stream_->start();
}

Task<std::string> MoonshineModelManager::appendAudio(std::vector<float> samples, Uuid lease) {
    return appendAudio(shared_from_this(), std::move(samples), lease);
}

Task<std::string> MoonshineModelManager::appendAudio(std::shared_ptr<MoonshineModelManager> self,
                                                     std::vector<float> samples, Uuid lease) {
    co_await switchTo(self->strand_);
    self->validateLease(lease);
    if (self->stream_) {
        self->stream_->addAudio(samples);
    }
    self->validateLease(lease);
    co_return self->linesText();
}

Task<std::string> MoonshineModelManager::finishStream(Uuid lease) {
    return finishStream(shared_from_this(), lease);
}

Task<std::string> MoonshineModelManager::finishStream(std::shared_ptr<MoonshineModelManager> self,
                                                      Uuid lease) {
    co_await switchTo(self->strand_);
    self->validateLease(lease);
    if (self->stream_) {
        self->stream_->stop();
    }
    self->validateLease(lease);
    co_return self->linesText();
}

std::string MoonshineModelManager::linesText() const {
    if (lines_->error()) {
        std::rethrow_exception(lines_->error());
    }
    return lines_->text();
}

Task<std::string> MoonshineModelManager::transcribeFile(std::filesystem::path file, Uuid lease) {
    return transcribeFile(shared_from_this(), std::move(file), lease);
}

Task<std::string> MoonshineModelManager::transcribeFile(std::shared_ptr<MoonshineModelManager> self,
                                                        std::filesystem::path file, Uuid lease) {
    co_await switchTo(self->strand_);
    self->validateLease(lease);
    SpeechModelAudioFile audio(file);
    std::vector<float> samples;
    // Address space only: pages are used as the samples arrive.
    samples.reserve(kMaximumFileSamples + SpeechModelAudioFile::kChunkFrames);
    while (auto chunk = audio.nextBuffer()) {
        self->validateLease(lease);
        if (!chunk->hasFloatData()) {
            throw Cancelled();
        }
        const auto frames = chunk->floatChannel(0).first(chunk->frameLength());
        samples.insert(samples.end(), frames.begin(), frames.end());
        if (samples.size() > kMaximumFileSamples) {
            throw OrluneError::transcriberUnavailable(kTooLong);
        }
    }
    if (samples.empty() || !self->transcriber_) {
        throw OrluneError::noSpeechDetected();
    }
    const std::vector<MoonshineLine> lines =
        self->transcriber_->transcribeWithoutStreaming(samples, 16000, 0);
    self->validateLease(lease);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += (i == 0 ? "" : " ") + lines[i].text;
    }
    co_return text;
}

} // namespace orlune
