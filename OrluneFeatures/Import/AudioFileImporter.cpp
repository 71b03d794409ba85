/*
 * Runs audio files through transcription, polishing and saving, and turns what happens into
 * outcomes. The public calls hand a copy of the importer to static coroutines: batch() loops over
 * the files and awaits one() for each, while importFile() awaits a single one() and keeps only its
 * record. Errors travel as exceptions inside one(); batch() catches them per file, whereas
 * importFile() lets them reach its caller. The save comes last in one(), so a file that fails
 * earlier leaves no dictation behind.
 */
#include "OrluneFeatures/Import/AudioFileImporter.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Child.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/NumberFormat.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Import/AudioFileImportError.hpp"

#include <exception>
#include <stdexcept>
#include <utility>

namespace orlune {

Task<std::vector<AudioFileImportOutcome>>
AudioFileImporter::importFiles(std::vector<std::filesystem::path> urls,
                               std::string localeIdentifier, std::vector<std::string> vocabulary,
                               StylePreset style, std::optional<TranscriptionEngine> engine) const {
    // Passing *this by value puts a copy of the importer in the coroutine's frame, so the task
    // does not need the original object to outlive it.
    return batch(*this, std::move(urls), std::move(localeIdentifier), std::move(vocabulary),
                 std::move(style), engine, Observer());
}

Task<std::vector<AudioFileImportOutcome>>
AudioFileImporter::importFiles(std::vector<std::filesystem::path> urls,
                               std::string localeIdentifier, std::vector<std::string> vocabulary,
                               StylePreset style, std::optional<TranscriptionEngine> engine,
                               Observer observer) const {
    return batch(*this, std::move(urls), std::move(localeIdentifier), std::move(vocabulary),
                 std::move(style), engine, std::move(observer));
}

Task<Dictation> AudioFileImporter::importFile(std::filesystem::path url,
                                              std::string localeIdentifier,
                                              std::vector<std::string> vocabulary,
                                              StylePreset style,
                                              std::optional<TranscriptionEngine> engine) const {
    return recordOf(one(*this, std::move(url), std::move(localeIdentifier), std::move(vocabulary),
                        std::move(style), engine));
}

Task<Dictation> AudioFileImporter::recordOf(Task<Imported> imported) {
    Imported done = co_await std::move(imported);
    // co_return moves a whole local implicitly but not a member of one; without the explicit move
    // the record would be copied.
    co_return std::move(done.record);
}

std::optional<std::string> AudioFileImporter::notice(const AudioFileLength& length) {
    if (!length.endsEarly()) {
        // The dereference of the stated length below relies on this early return: endsEarly() may
        // be true only when a length was stated.
        return std::nullopt;
    }
    return "the file ends early: its header says " +
           text::formatFixed(length.stated->toSeconds(), 1) + " s";
}

Task<std::vector<AudioFileImportOutcome>>
AudioFileImporter::batch(AudioFileImporter self, std::vector<std::filesystem::path> urls,
                         std::string localeIdentifier, std::vector<std::string> vocabulary,
                         StylePreset style, std::optional<TranscriptionEngine> engine,
                         Observer observer) {
    std::vector<AudioFileImportOutcome> outcomes;
    outcomes.reserve(urls.size());
    for (std::size_t index = 0; index < urls.size(); ++index) {
        const std::filesystem::path& url = urls[index];
        // Once the import is cancelled nothing more is opened, decoded or uploaded; the files
        // left are still reported, each as cancelled.
        if (isCancelled()) {
            outcomes.emplace_back(url, std::make_exception_ptr(Cancelled()));
        } else {
            if (observer.fileStarted) {
                observer.fileStarted(index, url);
            }
            try {
                // The locale, vocabulary, style and importer are copied rather than moved, because
                // the next file needs them again.
                Task<Imported> file = one(self, url, localeIdentifier, vocabulary, style, engine);
                Imported saved = co_await std::move(file);
                outcomes.emplace_back(url, std::move(saved.record));
                outcomes.back().notice = std::move(saved.notice);
            } catch (...) {
                // A Cancelled thrown by the running file is stored like any other error. The loop
                // still goes on, and the check at its top then settles the files that are left.
                outcomes.emplace_back(url, std::current_exception());
            }
        }
        if (observer.fileFinished) {
            // Both branches above have just appended one outcome, so back() belongs to this file
            // and sits at position index.
            observer.fileFinished(index, outcomes.back());
        }
    }
    co_return outcomes;
}

Task<AudioFileImporter::Imported>
AudioFileImporter::one(AudioFileImporter self, std::filesystem::path url,
                       std::string localeIdentifier, std::vector<std::string> vocabulary,
                       StylePreset style, std::optional<TranscriptionEngine> engine) {
    // The check runs inside the coroutine, so a missing dependency surfaces when the task is
    // awaited; in a batch it becomes the outcome of each file that was started.
    if (!self.transcriber || !self.makeRefiner || !self.store || !self.durationReader ||
        !self.now) {
        throw std::logic_error("an audio file importer needs a transcriber, a refiner factory, "
                               "a store, a duration reader and a clock");
    }
    // Read beside the transcription; leaving this task early cancels it and waits for it.
    const Child<AudioFileLength> length(self.durationReader->length(url));

    // The vocabulary is not needed again and is moved, but the locale is copied because the record
    // takes it at the end.
    Task<std::string> transcription =
        self.transcriber->transcribe(url, localeIdentifier, std::move(vocabulary));
    const std::string heard = co_await std::move(transcription);
    const std::string transcript = text::trimmed(heard);
    // Stopping here keeps a silent file from reaching the refiner or the store.
    if (transcript.empty()) {
        throw AudioFileImportError::emptyTranscript();
    }

    // This local keeps the refiner alive until the awaited polish has finished.
    const std::shared_ptr<TextRefining> refiner = self.makeRefiner();
    Task<RefinedText> refining = refiner->refine(transcript, style);
    RefinedText refined = co_await std::move(refining);

    // Taken once the text is ready, so a slow duration read does not shift the date.
    const Date createdAt = self.now();
    // An error from the duration read surfaces here and fails the file before anything is saved.
    const AudioFileLength measured = co_await length;
    if (measured.endsEarly()) {
        // For a header stating 60 s over 42.5 s of audio this logs "42.5 s of a stated 60.0 s",
        // and the record's duration becomes 42.5 s.
        OrluneLog::audio().notice(
            "imported file ends early: " + text::formatFixed(measured.playable.toSeconds(), 1) +
            " s of a stated " + text::formatFixed(measured.stated->toSeconds(), 1) + " s");
    }

    Dictation record;
    record.id = Uuid::random();
    record.createdAt = createdAt;
    record.rawText = transcript;
    // A polish that leaves nothing of the words failed: the words are the dictation.
    record.cleanedText = text::isBlank(refined.text) ? transcript : std::move(refined.text);
    record.duration = measured.playable;
    record.localeIdentifier = std::move(localeIdentifier);
    // The argument of value_or is evaluated either way, so the transcriber is asked for its engine
    // even when one was given.
    record.engine = engine.value_or(self.transcriber->engine());
    record.pinned = false;
    // The record is passed without a move because it is still needed for the result below.
    co_await self.store->saveDictation(record);
    Imported imported{std::move(record), notice(measured)};
    co_return imported;
}

} // namespace orlune
