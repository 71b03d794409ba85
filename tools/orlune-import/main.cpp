// orlune-import [--style ID] [--] FILE...
//
// Turns audio files (any format FFmpeg reads: WAV, FLAC, Ogg, M4A, MP3, ...) into dictations
// of the user's library, the way the application's "Import Audio File…" does: each file is
// transcribed whole with the system speech engine, cleaned with the standard cleanup and the
// library's dictionary and snippets in the chosen style, and saved without a recording (the
// file is not copied). Files go one after another in the order given. Prints one line per file
// (imported with its library id and length, and whether the file ends before the length its
// header states; or not imported and why), then a summary; progress goes to standard error,
// with a line at every tenth of a long file. Ctrl+C stops the import at once: the file under way
// and those not started are reported as cancelled, and what was saved before stays saved.
//
// Exit status: 0 every file imported, 1 a file was not imported (failed or cancelled) or the
// engine or library could not be opened, 2 bad usage.

#include "Cleanup/Stages/StandardCleanup.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Clock/SystemDateProvider.hpp"
#include "Core/Styles/StylePreset.hpp"
#include "Core/Text/NumberFormat.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "OrluneFeatures/Import/AudioFileImportSummary.hpp"
#include "OrluneFeatures/Import/AudioFileImporter.hpp"
#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"
#include "tools/Support/CommandLine.hpp"
#include "tools/Support/InterruptSignals.hpp"
#include "tools/Support/InterruptWatch.hpp"
#include "tools/Support/ProgressLines.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace orlune;

constexpr const char* kUsage =
    "usage: orlune-import [--style ID] [--] FILE...\n"
    "  Imports each audio file into the library as a dictation (system speech engine,\n"
    "  standard cleanup), one after another; prints a line per file and a summary.\n"
    "  --style ID  standard, crisp, friendly, formal or bullets\n"
    "  Ctrl+C stops the import; what was saved stays saved.\n";

void err(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}
void out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

struct Options {
    bool help = false;
    StylePreset style = StylePreset::standard();
    std::vector<std::filesystem::path> files;
};

// Throws tools::UsageError naming what is wrong.
Options parse(int argc, char** argv) {
    const tools::CommandLine line(argc, argv, {{"--style", true}});
    Options options;
    options.help = line.help();
    if (const auto id = line.value("--style")) {
        std::vector<std::string> ids;
        const StylePreset* found = nullptr;
        for (const StylePreset& preset : StylePreset::builtIns()) {
            ids.push_back(preset.id());
            if (preset.id() == *id) {
                found = &preset;
            }
        }
        if (found == nullptr) {
            throw tools::unknownValue("--style", *id, ids);
        }
        options.style = *found;
    }
    for (const std::string& file : line.operands()) {
        options.files.emplace_back(file);
    }
    if (!options.help && options.files.empty()) {
        throw tools::UsageError("no file to import");
    }
    return options;
}

// The user's dictionary and snippets, which the cleanup uses.
struct Vocabulary {
    std::vector<Snippet> snippets;
    std::vector<CustomWord> words;
};

Task<Vocabulary> readVocabulary(std::shared_ptr<DictationStore> store) {
    Vocabulary vocabulary;
    vocabulary.snippets = co_await store->allSnippets();
    vocabulary.words = co_await store->allWords();
    co_return vocabulary;
}

Task<bool> speechAllowed() {
    // Speech recognition needs no permission on this platform.
    co_return true;
}

std::string name(const std::filesystem::path& file) {
    return file.filename().empty() ? file.string() : file.filename().string();
}

std::string line(const AudioFileImportOutcome& outcome) {
    if (const Dictation* saved = outcome.dictation()) {
        return name(outcome.url) + ": imported as " + saved->id.uuidString() + " (" +
               text::formatFixed(saved->duration.toSeconds(), 1) + " s" +
               (outcome.notice ? ", " + *outcome.notice : std::string()) + "): " + saved->text() +
               "\n";
    }
    if (outcome.cancelled()) {
        return name(outcome.url) + ": not imported: cancelled\n";
    }
    return name(outcome.url) + ": not imported: " + outcome.failureText() + "\n";
}

std::string summary(const std::vector<AudioFileImportOutcome>& outcomes) {
    const AudioFileImportSummary counts = AudioFileImportSummary::of(outcomes);
    int cancelled = 0;
    for (const AudioFileImportOutcome& outcome : outcomes) {
        cancelled += outcome.cancelled() ? 1 : 0;
    }
    std::string text = "Imported " + std::to_string(counts.imported) + " of " +
                       std::to_string(outcomes.size()) +
                       (outcomes.size() == 1 ? " file" : " files");
    if (counts.failed > cancelled) {
        text += " \u00B7 " + std::to_string(counts.failed - cancelled) + " failed";
    }
    if (cancelled > 0) {
        text += " \u00B7 " + std::to_string(cancelled) + " cancelled";
    }
    return text + "\n";
}

} // namespace

int main(int argc, char** argv) {
    std::optional<Options> options;
    try {
        options = parse(argc, argv);
    } catch (const tools::UsageError& error) {
        err(std::string("orlune-import: ") + error.what() + "\n" + kUsage);
        return 2;
    }
    if (options->help) {
        err(kUsage);
        return 0;
    }
    // Every thread started from here on leaves the interrupt signals to the watch thread.
    tools::InterruptSignals::block();

    auto runtime = std::make_shared<PocketSphinxRuntime>();
    if (const auto reason = runtime->unavailableReason()) {
        err("orlune-import: " + *reason + "\n");
        return 1;
    }
    ThreadPool workers(2);
    RunLoopExecutor main;
    std::shared_ptr<DictationStore> store;
    try {
        store = SqliteDictationStore::makePersistent(false, workers);
    } catch (const std::exception& error) {
        err(std::string("orlune-import: cannot open the library: ") + error.what() + "\n");
        return 1;
    }
    Handle<Vocabulary> reading = spawn(main, readVocabulary(store));
    main.runUntil([&reading] { return reading.done(); });
    Vocabulary vocabulary;
    try {
        vocabulary = reading.get();
    } catch (const std::exception& error) {
        err(std::string("orlune-import: cannot read the library: ") + error.what() + "\n");
        return 1;
    }
    std::vector<std::string> terms;
    for (const CustomWord& word : vocabulary.words) {
        terms.push_back(word.term);
    }

    // Recognition of a long file takes minutes: its progress goes to standard error.
    auto progress = std::make_shared<tools::ProgressLines>();
    AudioFileImporter importer;
    importer.transcriber = std::make_shared<SystemAudioFileTranscriber>(
        runtime, speechAllowed, [progress](double seconds) { progress->report(seconds); });
    importer.makeRefiner = [vocabulary] {
        return std::make_shared<StagedTextRefiner>(
            StandardCleanup::makeRefiner(vocabulary.snippets, vocabulary.words));
    };
    importer.store = store;
    importer.durationReader = std::make_shared<AudioFileDurationReader>();
    importer.now = [] { return SystemDateProvider().now(); };

    const std::size_t total = options->files.size();
    AudioFileImporter::Observer observer;
    observer.fileStarted = [total, progress](std::size_t index, const std::filesystem::path& url) {
        err("Importing " + std::to_string(index + 1) + " of " + std::to_string(total) + ": " +
            name(url) + "\u2026\n");
        progress->begin(AudioFileDurationReader::read(url).toSeconds());
    };
    observer.fileFinished = [](std::size_t, const AudioFileImportOutcome& outcome) {
        out(line(outcome));
    };
    Handle<std::vector<AudioFileImportOutcome>> batch =
        spawn(main, importer.importFiles(options->files, PocketSphinxRuntime::kLocale, terms,
                                         options->style, std::nullopt, observer));
    {
        // Ctrl+C cancels the import on the main loop.
        const tools::InterruptWatch watch([&main, batch] {
            err("Stopping the import\u2026\n");
            main.post([batch] { batch.cancel(); });
        });
        main.runUntil([&batch] { return batch.done(); });
    }
    const std::vector<AudioFileImportOutcome> outcomes = batch.take();
    out(summary(outcomes));
    const AudioFileImportSummary counts = AudioFileImportSummary::of(outcomes);
    return counts.failed == 0 ? 0 : 1;
}
