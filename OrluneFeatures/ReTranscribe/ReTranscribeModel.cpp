#include "OrluneFeatures/ReTranscribe/ReTranscribeModel.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Errors/ErrorDescription.hpp"

#include <exception>
#include <utility>

namespace orlune {

ReTranscribeModel::ReTranscribeModel(Parts parts, Executor& main)
    : parts_(std::move(parts))
    , main_(&main)
    , style_(parts_.style) {}

ReTranscribeModel::Parts ReTranscribeModel::composedParts(const CleanupComposing& composer,
                                                          Dictation dictation,
                                                          ResolveAudioURL resolveAudioURL,
                                                          MakeEngines makeEngines,
                                                          Executor* worker) {
    Parts parts;
    parts.dictation = std::move(dictation);
    parts.resolveAudioURL = std::move(resolveAudioURL);
    parts.makeEngines = std::move(makeEngines);
    if (const std::shared_ptr<StyleViewModel> styles = composer.style()) {
        parts.styles = styles->presets();
        parts.style = styles->active();
    } else {
        parts.styles = StylePreset::builtIns();
    }
    if (const std::shared_ptr<DictionaryViewModel> dictionary = composer.dictionary()) {
        parts.vocabulary = dictionary->cachedVocabularyTerms();
    }
    const CleanupComposing* source = &composer;
    parts.makeReTranscriber = [source, worker] {
        ReTranscriber made;
        made.makeRefiner = source->makeRefinerFactory();
        made.worker = worker;
        return made;
    };
    return parts;
}

const std::vector<ReTranscribeEngineOption>& ReTranscribeModel::engines() {
    if (!engines_) {
        engines_ =
            parts_.makeEngines ? parts_.makeEngines() : std::vector<ReTranscribeEngineOption>{};
    }
    return *engines_;
}

const std::optional<std::filesystem::path>& ReTranscribeModel::audioURL() {
    if (!audioURL_) {
        audioURL_.emplace(parts_.resolveAudioURL ? parts_.resolveAudioURL() : std::nullopt);
    }
    return *audioURL_;
}

void ReTranscribeModel::setEngineIndex(int index) {
    if (index == engineIndex_) {
        return;
    }
    engineIndex_ = index;
    observation_.notify(Property::engineIndex);
}

void ReTranscribeModel::setStyle(StylePreset style) {
    if (style == style_) {
        return;
    }
    style_ = std::move(style);
    observation_.notify(Property::style);
}

void ReTranscribeModel::setResult(std::optional<ReTranscribeResult> result) {
    if (result == result_) {
        return;
    }
    result_ = std::move(result);
    observation_.notify(Property::result);
}

void ReTranscribeModel::setRunning(bool running) {
    if (running == isRunning_) {
        return;
    }
    isRunning_ = running;
    observation_.notify(Property::isRunning);
}

void ReTranscribeModel::setErrorText(std::optional<std::string> text) {
    if (text == errorText_) {
        return;
    }
    errorText_ = std::move(text);
    observation_.notify(Property::errorText);
}

std::optional<Handle<void>> ReTranscribeModel::start() {
    if (isRunning_) {
        return std::nullopt;
    }
    const std::vector<ReTranscribeEngineOption>& options = engines();
    if (engineIndex_ < 0 || static_cast<std::size_t>(engineIndex_) >= options.size()) {
        return std::nullopt;
    }
    const ReTranscribeEngineOption& option = options[static_cast<std::size_t>(engineIndex_)];
    const std::optional<std::filesystem::path>& audio = audioURL();
    if (option.transcriber && !audio) {
        setErrorText(std::string(kAudioUnavailableMessage));
        return std::nullopt;
    }
    setRunning(true);
    setErrorText(std::nullopt);
    ReTranscriber reTranscriber =
        parts_.makeReTranscriber ? parts_.makeReTranscriber() : ReTranscriber{};
    ReTranscriber::Request request;
    request.audio = audio;
    request.savedRawText = parts_.dictation.rawText;
    request.label = option.label;
    request.transcriber = option.transcriber;
    request.style = style_;
    request.localeIdentifier = parts_.dictation.localeIdentifier;
    request.vocabulary = parts_.vocabulary;
    const std::uint64_t run = ++run_;
    // A task stored earlier has ended by now (start is refused while one runs): let it go.
    task_ = spawn(*main_,
                  attempt(shared_from_this(), std::move(reTranscriber), std::move(request), run));
    return task_;
}

void ReTranscribeModel::cancel() {
    ++run_;
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    setRunning(false);
}

Task<void> ReTranscribeModel::attempt(std::shared_ptr<ReTranscribeModel> self,
                                      ReTranscriber reTranscriber, ReTranscriber::Request request,
                                      std::uint64_t run) {
    std::optional<ReTranscribeResult> result;
    std::exception_ptr failure;
    try {
        Task<ReTranscribeResult> attempt = reTranscriber.run(std::move(request));
        result = co_await std::move(attempt);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cancelled or overtaken meanwhile: this end is stale and changes nothing.
    if (isCancelled() || self->run_ != run) {
        co_return;
    }
    self->task_.reset();
    if (result) {
        self->setResult(std::move(result));
        self->setRunning(false);
        co_return;
    }
    bool cancelledError = false;
    try {
        std::rethrow_exception(failure);
    } catch (const Cancelled&) {
        cancelledError = true;
    } catch (...) {
    }
    if (!cancelledError) {
        self->setErrorText(std::string(kFailurePrefix) + userFacingDescription(failure));
    }
    self->setRunning(false);
}

} // namespace orlune
