#include "OrluneSpeech/Streaming/StreamingSpeechModelManager.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Graphemes.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizerKit.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelFiles.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace orlune {

namespace {

std::string fixed1(double value) {
    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1).ptr;
    return std::string(buffer, end);
}

std::string shortest(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

Task<std::string> nothingWith(StreamingSpeechModelManager::Recognizer) {
    co_return std::string();
}

} // namespace

std::shared_ptr<StreamingSpeechModelManager> StreamingSpeechModelManager::make(Parts parts) {
    return std::shared_ptr<StreamingSpeechModelManager>(
        new StreamingSpeechModelManager(std::move(parts)));
}

StreamingSpeechModelManager::StreamingSpeechModelManager(Parts parts)
    : model_(parts.model)
    , kit_(std::move(parts.kit))
    , files_(parts.files != nullptr ? *parts.files : StreamingSpeechModelFiles::shared())
    , manifest_(parts.manifest ? std::move(*parts.manifest)
                               : StreamingSpeechModelManifest::standard(parts.model)) {
    if (!kit_) {
        throw std::invalid_argument("StreamingSpeechModelManager needs a kit");
    }
}

StreamingSpeechModelManager::State StreamingSpeechModelManager::state() const {
    std::lock_guard lock(lock_);
    return state_;
}

StreamingSpeechModelManager::Recognizer StreamingSpeechModelManager::currentRecognizer() const {
    std::lock_guard lock(lock_);
    return recognizer_;
}

bool StreamingSpeechModelManager::isInstalled() const {
    if (currentRecognizer()) {
        return true;
    }
    const std::optional<std::filesystem::path> folder = files_.modelDirectory(model_);
    if (!folder) {
        return false;
    }
    try {
        manifest_.verify(model_, *folder);
        return kit_->holdsInstalledModel(model_, *folder);
    } catch (const OrluneError&) {
        return false;
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

bool StreamingSpeechModelManager::isDecoderInUse() const {
    std::lock_guard lock(lock_);
    return decoderInUse_;
}

bool StreamingSpeechModelManager::isCurrent(std::uint64_t generation) const {
    std::lock_guard lock(lock_);
    return generation_ == generation;
}

std::string StreamingSpeechModelManager::describe(const State& state) {
    switch (state.kind()) {
    case State::Kind::downloading:
        return "downloading(" + (state.progress() ? shortest(*state.progress()) : "nil") + ")";
    case State::Kind::failed:
        return "failed(" + state.reason() + ")";
    case State::Kind::idle:
        return "idle";
    case State::Kind::loading:
        return "loading";
    case State::Kind::ready:
        return "ready";
    }
    return {};
}

void StreamingSpeechModelManager::transition(const State& state) {
    OrluneLog::models().notice(std::string(rawValue(model_)) + " \u2192 " + describe(state));
    {
        std::lock_guard lock(lock_);
        state_ = state;
    }
    broadcaster_.publish(state);
}

bool StreamingSpeechModelManager::isDamagedModelError(const std::exception_ptr& error) {
    const std::string description = errorDescription(error);
    const std::string localized = userFacingDescription(error);
    const std::string text =
        text::lowercased(description + " " + (localized != description ? localized : ""));
    static constexpr std::array<std::string_view, 7> kFragments{
        "not found", "no such file", "couldn\u2019t be opened", "couldn't be opened",
        "missing",   "mlmodel",      "invalid artifact"};
    for (const std::string_view fragment : kFragments) {
        if (text.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string StreamingSpeechModelManager::failureText(const std::exception_ptr& error) {
    const std::string text = userFacingDescription(error);
    if (text::graphemeCount(text) > 140) {
        return text::prefixGraphemes(text, 140) + "...";
    }
    return text;
}

void StreamingSpeechModelManager::removeDownloadedModel() {
    // Only the model's own folder goes; a link in its place is removed, not followed.
    if (const auto folder = files_.modelDirectory(model_)) {
        std::error_code ignored;
        std::filesystem::remove_all(*folder, ignored);
    }
    files_.invalidateDownloadCache(model_);
}

Task<StreamingSpeechModelManager::Recognizer>
StreamingSpeechModelManager::prepare(PrepareOptions options, StateHandler onState) {
    return prepare(shared_from_this(), options, std::move(onState));
}

Task<StreamingSpeechModelManager::Recognizer>
StreamingSpeechModelManager::prepare(std::shared_ptr<StreamingSpeechModelManager> self,
                                     PrepareOptions options, StateHandler onState) {
    if (const auto reason = self->kit_->unavailableReasonFor(self->model_)) {
        // Nothing to download or load on this system; the settings show why.
        const OrluneError refusal = OrluneError::transcriberUnavailable(*reason);
        const State failed = State::failed(failureText(std::make_exception_ptr(refusal)));
        if (self->state() != failed) {
            self->transition(failed);
        }
        if (onState) {
            onState(failed);
        }
        throw refusal;
    }
    const bool downloaded = self->files_.isDownloaded(self->model_);
    Handle<Recognizer> running;
    {
        std::unique_lock lock(self->lock_);
        if (self->decoderInUse_ && !self->recognizer_) {
            throw OrluneError::transcriberUnavailable(kStoppingReason);
        }
        if (Recognizer loaded = self->recognizer_) {
            lock.unlock();
            if (onState) {
                onState(State::ready());
            }
            co_return loaded;
        }
        if (!self->inFlight_ && !downloaded && !options.allowDownload) {
            throw OrluneError::transcriberUnavailable(std::string(displayName(self->model_)) +
                                                      " is not downloaded yet. Download it in "
                                                      "Settings.");
        }
        if (onState) {
            self->broadcaster_.addObserver(onState);
        }
        if (self->inFlight_) {
            running = self->inFlight_->handle;
        } else {
            // Stored before anyone awaits it, so that a call arriving meanwhile joins it.
            running = detail::spawnLinked(
                currentExecutor(),
                runPreparation(self, self->generation_, downloaded, options.allowDownload),
                std::stop_token());
            self->inFlight_ = InFlight{running};
        }
    }
    if (onState) {
        onState(self->state());
    }
    co_return co_await running;
}

Task<StreamingSpeechModelManager::Recognizer>
StreamingSpeechModelManager::runPreparation(std::shared_ptr<StreamingSpeechModelManager> self,
                                            std::uint64_t generation, bool downloaded,
                                            bool allowDownload) {
    self->transition(downloaded ? State::loading() : State::downloading(std::nullopt));
    Recognizer recognizer;
    std::exception_ptr failure;
    try {
        recognizer = co_await load(self, generation, allowDownload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self->isCurrent(generation)) {
        if (allowDownload && isDamagedModelError(failure)) {
            // Files missing or damaged: a fresh copy, once; only the second failure is told.
            self->removeDownloadedModel();
            self->transition(State::downloading(std::nullopt));
            failure = nullptr;
            try {
                recognizer = co_await load(self, generation, allowDownload);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure && self->isCurrent(generation)) {
                self->transition(State::failed(failureText(failure)));
            }
        } else {
            self->transition(State::failed(failureText(failure)));
        }
    }
    {
        std::lock_guard lock(self->lock_);
        if (self->generation_ == generation) {
            self->inFlight_.reset();
        }
    }
    if (self->isCurrent(generation)) {
        self->broadcaster_.removeAllObservers();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return recognizer;
}

Task<StreamingSpeechModelManager::Recognizer>
StreamingSpeechModelManager::load(std::shared_ptr<StreamingSpeechModelManager> self,
                                  std::uint64_t generation, bool allowDownload) {
    const auto started = currentExecutor().now();
    const std::optional<std::filesystem::path> folder = self->files_.modelDirectory(self->model_);
    if (!folder) {
        throw OrluneError::transcriberUnavailable(
            "There is no data folder to keep the speech model in.");
    }
    Recognizer recognizer = self->kit_->makeRecognizer(self->model_);
    StreamingRecognizer::LoadOptions options;
    options.folder = *folder;
    options.allowDownload = allowDownload;
    // Progress goes to the observers only; the stored state changes by transitions.
    std::weak_ptr<StreamingSpeechModelManager> weak = self;
    options.progress = [weak](double fraction, StreamingRecognizer::Phase phase) {
        const auto manager = weak.lock();
        if (!manager) {
            return;
        }
        switch (phase) {
        case StreamingRecognizer::Phase::listingFiles:
            manager->broadcaster_.publish(State::downloading(std::nullopt));
            break;
        case StreamingRecognizer::Phase::downloadingFiles:
            manager->broadcaster_.publish(State::downloading(fraction));
            break;
        case StreamingRecognizer::Phase::compilingModel:
            manager->broadcaster_.publish(State::loading());
            break;
        }
    };
    options.verifyBeforeLoading = [model = self->model_,
                                   manifest = self->manifest_](const std::filesystem::path& at) {
        manifest.verify(model, at);
    };
    co_await recognizer->downloadAndLoad(std::move(options));
    {
        std::lock_guard lock(self->lock_);
        if (self->generation_ != generation) {
            throw Cancelled();
        }
        self->recognizer_ = recognizer;
    }
    self->files_.invalidateDownloadCache(self->model_);
    const double seconds = std::chrono::duration<double>(currentExecutor().now() - started).count();
    OrluneLog::models().notice(std::string(rawValue(self->model_)) + " ready in " +
                               fixed1(seconds) + "s");
    self->transition(State::ready());
    co_return recognizer;
}

Task<std::string> StreamingSpeechModelManager::withDecoder(Body body) {
    return withDecoder(shared_from_this(), std::move(body));
}

Task<std::string>
StreamingSpeechModelManager::withDecoder(std::shared_ptr<StreamingSpeechModelManager> self,
                                         Body body) {
    checkCancellation();
    Recognizer recognizer;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(self->lock_);
        if (self->decoderInUse_) {
            throw OrluneError::transcriberUnavailable(kBusyReason);
        }
        if (!self->recognizer_) {
            throw OrluneError::transcriberUnavailable(std::string(displayName(self->model_)) +
                                                      " is not ready yet.");
        }
        self->decoderInUse_ = true;
        generation = self->generation_;
        recognizer = self->recognizer_;
    }
    std::exception_ptr outcome;
    std::string result;
    try {
        co_await recognizer->resetDecoding();
    } catch (...) {
        outcome = std::current_exception();
    }
    if (!outcome) {
        if (isCancelled() || !self->isCurrent(generation)) {
            outcome = std::make_exception_ptr(Cancelled());
        } else {
            try {
                result = co_await body(recognizer);
            } catch (...) {
                outcome = std::current_exception();
            }
        }
    }
    co_await releaseDecoder(self, recognizer, generation);
    if (outcome) {
        std::rethrow_exception(outcome);
    }
    if (isCancelled() || !self->isCurrent(generation)) {
        throw Cancelled();
    }
    co_return result;
}

Task<void>
StreamingSpeechModelManager::releaseDecoder(std::shared_ptr<StreamingSpeechModelManager> self,
                                            Recognizer recognizer, std::uint64_t generation) {
    recognizer->setPartialTextHandler([](std::string) {});
    std::exception_ptr failure;
    try {
        co_await recognizer->resetDecoding();
    } catch (...) {
        failure = std::current_exception();
    }
    bool current = false;
    {
        std::lock_guard lock(self->lock_);
        current = self->generation_ == generation;
        if (failure && current) {
            self->recognizer_.reset();
        }
        if (!failure && current) {
            self->decoderInUse_ = false;
        }
    }
    if (!failure && current) {
        co_return;
    }
    if (failure && current) {
        self->transition(State::failed(failureText(failure)));
    }
    // Unloaded meanwhile, or broken: nobody else will release it.
    co_await recognizer->releaseModels();
    {
        std::lock_guard lock(self->lock_);
        self->decoderInUse_ = false;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

Task<void> StreamingSpeechModelManager::resetRecognizer() {
    return resetQuietly(shared_from_this());
}

Task<void>
StreamingSpeechModelManager::resetQuietly(std::shared_ptr<StreamingSpeechModelManager> self) {
    try {
        co_await self->withDecoder(&nothingWith);
    } catch (...) {
        // A reset that cannot run has nothing to reset.
    }
}

Task<void> StreamingSpeechModelManager::unload() {
    return unload(shared_from_this());
}

Task<void> StreamingSpeechModelManager::unload(std::shared_ptr<StreamingSpeechModelManager> self) {
    Recognizer recognizer;
    std::optional<InFlight> inFlight;
    bool inUse = false;
    {
        std::lock_guard lock(self->lock_);
        ++self->generation_;
        inFlight.swap(self->inFlight_);
        recognizer.swap(self->recognizer_);
        self->state_ = State::idle();
        inUse = self->decoderInUse_;
    }
    if (inFlight) {
        inFlight->handle.cancel();
    }
    self->broadcaster_.removeAllObservers();
    if (recognizer && !inUse) {
        co_await recognizer->releaseModels();
    }
}

} // namespace orlune
