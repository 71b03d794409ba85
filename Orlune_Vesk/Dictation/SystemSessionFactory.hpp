#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Records/CustomWord.hpp"
#include "Core/Records/Snippet.hpp"
#include "Core/Services/DictationStore.hpp"
#include "Core/Services/SettingsStore.hpp"
#include "Core/Services/TextRefining.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// Sessions for the desktop's quick dictations, composed by hand from the landed parts: the
// microphone the settings chose (else the sound server's default), the system speech engine,
// the standard cleanup with the library's dictionary and snippets, and the library (with the
// take's audio unless the settings say not to keep it). Main thread.
class SystemSessionFactory {
public:
    struct Parts {
        std::shared_ptr<SettingsStore> settings;
        std::shared_ptr<DictationStore> store;
        std::shared_ptr<AudioFileStore> audioStore;
        // Decoding and inference run here; must outlive every session.
        Executor* workers = nullptr;
        Executor* main = nullptr;
        // While it answers true, new takes are refused (an audio import is running).
        std::function<bool()> isImportRunning;
    };

    static constexpr const char* kImportRunning =
        "An audio import is running. Finish it before recording.";

    explicit SystemSessionFactory(Parts parts);

    // Why the system speech engine cannot run here; none when it can.
    std::optional<std::string> unavailableReason() const;
    // A new idle session for one take.
    std::shared_ptr<DictationSession> makeSession() const;
    // A refiner over the library's current dictionary and snippets; callable from any thread.
    std::function<std::shared_ptr<TextRefining>()> refinerFactory() const;
    // The dictionary's terms, for the engines.
    std::vector<std::string> vocabularyTerms() const;
    const std::shared_ptr<PocketSphinxRuntime>& runtime() const { return runtime_; }
    // Reads the dictionary and snippets again (after a change, or at launch).
    void refreshVocabulary();

private:
    struct Vocabulary {
        std::vector<Snippet> snippets;
        std::vector<CustomWord> words;
    };
    static Task<void> readVocabulary(std::weak_ptr<Vocabulary> into,
                                     std::shared_ptr<DictationStore> store);

    Parts parts_;
    std::shared_ptr<PocketSphinxRuntime> runtime_;
    std::shared_ptr<Vocabulary> vocabulary_;
};

} // namespace orlune
