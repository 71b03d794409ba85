#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Base/Date.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Records/TranscriptionEngine.hpp"
#include "Core/Services/AudioDurationReading.hpp"
#include "Core/Services/AudioTranscribing.hpp"
#include "Core/Services/DictationStore.hpp"
#include "Core/Styles/StylePreset.hpp"
#include "OrluneFeatures/Import/AudioFileImportOutcome.hpp"
#include "OrluneFeatures/Workspace/CleanupComposing.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// Turns audio files into dictations of the library without a live session: each file is
// transcribed whole, its transcript polished with the style, and saved as a new dictation
// without a recording (the file is not copied). A value without state of its own: its
// dependencies decide their own threads. Files go strictly one after another; within one
// file, its duration is read while it is transcribed.
struct AudioFileImporter {
    // Told as each file of a batch starts and ends, on the importing task's executor.
    struct Observer {
        std::function<void(std::size_t index, const std::filesystem::path& url)> fileStarted;
        std::function<void(std::size_t index, const AudioFileImportOutcome& outcome)> fileFinished;
    };

    std::shared_ptr<AudioTranscribing> transcriber;
    // One refiner per file; callable from any thread.
    CleanupComposing::RefinerFactory makeRefiner;
    // Only its save of a dictation is used.
    std::shared_ptr<DictationStore> store;
    std::shared_ptr<AudioDurationReading> durationReader;
    // The current date; callable from any thread.
    std::function<Date()> now;

    // One outcome per URL, in their order; never throws. Every error of a file (an unreadable
    // or undecodable file, an empty transcript, a failed polish or save) becomes that file's
    // outcome and the next file goes on. A cancelled import stops at once: the running file
    // ends as its transcriber or store lets it (a file already saved stays a success), and
    // every file not yet started gets a Cancelled outcome without being opened or uploaded.
    // `engine`, when given, is recorded instead of the transcriber's.
    Task<std::vector<AudioFileImportOutcome>>
    importFiles(std::vector<std::filesystem::path> urls, std::string localeIdentifier,
                std::vector<std::string> vocabulary, StylePreset style,
                std::optional<TranscriptionEngine> engine = std::nullopt) const;
    // The same, telling `observer` as each file starts and ends (the files not started after a
    // cancel end without starting). An overload, not a default argument: a braced default
    // would be built inside the caller's co_await operand.
    Task<std::vector<AudioFileImportOutcome>>
    importFiles(std::vector<std::filesystem::path> urls, std::string localeIdentifier,
                std::vector<std::string> vocabulary, StylePreset style,
                std::optional<TranscriptionEngine> engine, Observer observer) const;

    // The steps of one file; returns the saved dictation or throws the error that stopped it
    // (AudioFileImportError::emptyTranscript for a blank transcript). The raw text is the
    // trimmed transcript; the cleaned text is the refined text, or the raw text when the
    // refined text is blank. The duration is how long the file plays: for a file that ends
    // early, what it holds rather than what its header states.
    Task<Dictation> importFile(std::filesystem::path url, std::string localeIdentifier,
                               std::vector<std::string> vocabulary, StylePreset style,
                               std::optional<TranscriptionEngine> engine = std::nullopt) const;

    // The outcome's notice for a file that ends before the length it states; none otherwise.
    static std::optional<std::string> notice(const AudioFileLength& length);

private:
    // One saved file with the outcome's notice.
    struct Imported {
        Dictation record;
        std::optional<std::string> notice;
    };

    static Task<std::vector<AudioFileImportOutcome>>
    batch(AudioFileImporter self, std::vector<std::filesystem::path> urls,
          std::string localeIdentifier, std::vector<std::string> vocabulary, StylePreset style,
          std::optional<TranscriptionEngine> engine, Observer observer);
    static Task<Imported> one(AudioFileImporter self, std::filesystem::path url,
                              std::string localeIdentifier, std::vector<std::string> vocabulary,
                              StylePreset style, std::optional<TranscriptionEngine> engine);
    static Task<Dictation> recordOf(Task<Imported> imported);
};

} // namespace orlune
