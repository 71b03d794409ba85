#include "Orlune_Vesk/Dictation/SystemSessionFactory.hpp"

#include "Cleanup/Refiner/StagedTextRefiner.hpp"
#include "Cleanup/Stages/StandardCleanup.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Audio/PreferredAudioInput.hpp"
#include "Core/Clock/SystemDateProvider.hpp"
#include "Core/Services/NoInterruptionResume.hpp"
#include "OrluneFeatures/Settings/PreferenceDefaults.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneSpeech/Engines/UnsupportedSpeechTranscriber.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"
#include "OrluneSpeech/Recording/MicAudioRecorder.hpp"
#include "OrluneSpeech/System/SystemSpeechTranscriber.hpp"

namespace orlune {

SystemSessionFactory::SystemSessionFactory(Parts parts)
    : parts_(std::move(parts))
    , runtime_(std::make_shared<PocketSphinxRuntime>())
    , vocabulary_(std::make_shared<Vocabulary>()) {}

std::optional<std::string> SystemSessionFactory::unavailableReason() const {
    return runtime_->unavailableReason();
}

Task<void> SystemSessionFactory::readVocabulary(std::weak_ptr<Vocabulary> into,
                                                std::shared_ptr<DictationStore> store) {
    Vocabulary read;
    try {
        read.snippets = co_await store->allSnippets();
        read.words = co_await store->allWords();
    } catch (const std::exception&) {
        co_return;
    }
    if (const auto target = into.lock()) {
        *target = std::move(read);
    }
}

void SystemSessionFactory::refreshVocabulary() {
    spawn(*parts_.main, readVocabulary(vocabulary_, parts_.store));
}

std::function<std::shared_ptr<TextRefining>()> SystemSessionFactory::refinerFactory() const {
    // A snapshot: the factory may run on any thread while the vocabulary is read again.
    const Vocabulary vocabulary = *vocabulary_;
    return [vocabulary]() -> std::shared_ptr<TextRefining> {
        return std::make_shared<StagedTextRefiner>(StandardCleanup::makeRefiner(
            vocabulary.snippets, vocabulary.words, false, nullptr, {}));
    };
}

std::vector<std::string> SystemSessionFactory::vocabularyTerms() const {
    std::vector<std::string> terms;
    for (const CustomWord& word : vocabulary_->words) {
        terms.push_back(word.term);
    }
    return terms;
}

std::shared_ptr<DictationSession> SystemSessionFactory::makeSession() const {
    // The microphone chosen in the settings; each take reads it anew.
    PreferredAudioInput::shared().setDeviceUID(
        parts_.settings->string(PreferenceKeys::audioInputDeviceID));
    const bool keepAudio =
        parts_.settings->bool_(PreferenceKeys::saveAudio, PreferenceDefaults::saveAudio);
    const std::vector<std::string> terms = vocabularyTerms();
    auto tap = std::make_shared<LiveAudioTap>();
    std::shared_ptr<SpeechTranscribing> transcriber;
    if (parts_.isImportRunning && parts_.isImportRunning()) {
        // The take fails with this reason instead of recording.
        transcriber = std::make_shared<UnsupportedSpeechTranscriber>(TranscriptionEngine::fake,
                                                                     kImportRunning);
    } else {
        SystemSpeechTranscriber::Dependencies engine;
        engine.runtime = runtime_;
        engine.executor = parts_.workers;
        transcriber = SystemSpeechTranscriber::make(tap, std::move(engine));
    }
    return std::make_shared<DictationSession>(DictationSession::Parts{
        .transcriber = transcriber,
        .refiner = std::make_shared<StagedTextRefiner>(StandardCleanup::makeRefiner(
            vocabulary_->snippets, vocabulary_->words, false, nullptr, {})),
        .store = parts_.store,
        .locale = PocketSphinxRuntime::kLocale,
        .vocabulary = terms,
        .clock = std::make_shared<SystemDateProvider>(),
        .style = StylePreset::standard(),
        .recorder =
            keepAudio ? std::make_shared<MicAudioRecorder>(parts_.audioStore, tap) : nullptr,
        .audioStore = parts_.audioStore,
        .interruptionResume = std::make_shared<NoInterruptionResume>(),
    });
}

} // namespace orlune
