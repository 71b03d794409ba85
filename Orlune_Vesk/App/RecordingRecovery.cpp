#include "Orlune_Vesk/App/RecordingRecovery.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Audio/TakeTranscripts.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Services/DictationStore.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"
#include "OrluneSpeech/Recording/UnfinishedTakeFile.hpp"

#include <sys/stat.h>

#include <map>
#include <set>
#include <string_view>

namespace orlune {

namespace {

namespace fs = std::filesystem;

const Logger& log() {
    return OrluneLog::category("persistence");
}

Date modifiedAt(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        return Date::now();
    }
    return Date::fromSecondsSince1970(static_cast<double>(info.st_mtim.tv_sec) +
                                      static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

// What the library refers to.
struct Library {
    std::set<std::string> referred;
    std::set<Uuid> ids;
};

// One take to bring back: its recording (when it has one) and the words kept for it.
struct Found {
    Uuid take;
    std::optional<fs::path> file;
    Duration length;
    std::string words;
    Date createdAt;
};

struct Sweep {
    std::vector<Found> takes;
    std::vector<Uuid> spentWords;
};

// The folder's regular files by kind, an earlier run's only (a take of this run writes its
// files while the sweep runs).
struct Listing {
    std::vector<fs::path> recordings;
    std::vector<fs::path> unfinished;
    std::map<Uuid, fs::path> words;
};

Listing list(const fs::path& folder, Date startedAt) {
    Listing listing;
    std::error_code error;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file(error) || it->is_symlink(error) ||
            !(modifiedAt(it->path()) < startedAt)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        if (AudioFileStore::isAcceptedFilename(name)) {
            listing.recordings.push_back(it->path());
        } else if (UnfinishedTakeFile::takeFilename(name)) {
            listing.unfinished.push_back(it->path());
        } else if (const std::optional<Uuid> take = TakeTranscripts::takeOf(name)) {
            listing.words.emplace(*take, it->path());
        }
    }
    return listing;
}

std::optional<Uuid> takeOfRecording(const fs::path& file) {
    return Uuid::parse(file.stem().string());
}

// Completes the unfinished files into their takes' files; the completed ones join the
// recordings.
void completeUnfinished(Listing& listing, const fs::path& folder,
                        const std::set<std::string>& deleted, RecordingRecovery::Outcome& out) {
    for (const fs::path& file : listing.unfinished) {
        const std::string take = *UnfinishedTakeFile::takeFilename(file.filename().string());
        std::error_code error;
        if (deleted.contains(take)) {
            fs::remove(file, error);
            continue;
        }
        const fs::path destination = folder / take;
        const fs::file_time_type lastWritten = fs::last_write_time(file, error);
        try {
            const double seconds = UnfinishedTakeFile::complete(file, destination);
            if (seconds > 0) {
                // The take dates from when it was recorded, not from its completion.
                if (!error) {
                    fs::last_write_time(destination, lastWritten, error);
                }
                log().notice("Completed the recording of a take that ended before its file "
                             "was finished: " +
                             destination.string());
                out.partialsCompleted.push_back(file);
                listing.recordings.push_back(destination);
            } else if (std::filesystem::file_size(file, error) <=
                           RecordingRecovery::kEmptyPartialBytes &&
                       !error && std::filesystem::remove(file, error)) {
                out.partialsRemoved.push_back(file);
            } else {
                log().error("An unfinished recording (a take ended before its file was "
                            "complete) holds nothing that plays; left at " +
                            file.string());
                out.partialsKept.push_back(file);
            }
        } catch (const std::exception& failure) {
            log().error("An unfinished recording (a take ended before its file was complete) "
                        "could not be completed (" +
                        std::string(failure.what()) + "); left at " + file.string());
            out.partialsKept.push_back(file);
        }
    }
}

Sweep sweep(const fs::path& folder, const Library& library, const RecordingRecovery::Inputs& in,
            RecordingRecovery::Outcome& out) {
    Listing listing = list(folder, in.startedAt);
    completeUnfinished(listing, folder, in.deleted, out);
    const auto wordsOf = [&in](const Uuid& take) {
        std::optional<std::string> kept =
            in.transcripts ? in.transcripts->read(take) : std::nullopt;
        return kept ? text::trimmed(*kept) : std::string();
    };

    Sweep result;
    std::set<Uuid> withAudio;
    for (const fs::path& file : listing.recordings) {
        const std::string name = file.filename().string();
        if (library.referred.contains(name) || in.deleted.contains(name)) {
            continue;
        }
        const Duration length = AudioFileDurationReader::read(file);
        if (!(length.toSeconds() > 0)) {
            log().error("A recording no dictation refers to does not play; left at " +
                        file.string());
            continue;
        }
        const std::optional<Uuid> named = takeOfRecording(file);
        // A record that holds the take's id has its words already; the file alone comes back.
        const bool free = named && !library.ids.contains(*named);
        Found found{free ? *named : Uuid::random(), file, length, {}, modifiedAt(file)};
        if (free) {
            found.words = wordsOf(*named);
            withAudio.insert(*named);
        }
        result.takes.push_back(std::move(found));
    }
    for (const auto& [take, file] : listing.words) {
        if (withAudio.contains(take)) {
            continue;
        }
        // Words whose take is in the library, or was deleted, are spent.
        const bool deleted = in.deleted.contains(take.uuidString() + ".m4a");
        std::string words = library.ids.contains(take) || deleted ? std::string() : wordsOf(take);
        if (words.empty()) {
            result.spentWords.push_back(take);
            continue;
        }
        result.takes.push_back(
            Found{take, std::nullopt, Duration(), std::move(words), modifiedAt(file)});
    }
    return result;
}

Dictation recoveredDictation(const Found& found) {
    Dictation recovered;
    recovered.id = found.take;
    recovered.createdAt = found.createdAt;
    recovered.duration = found.length;
    recovered.localeIdentifier = "en-US";
    recovered.rawText = found.words;
    recovered.cleanedText = found.words;
    if (found.file) {
        recovered.audio = RecordedAudio{found.file->filename().string(), found.length};
    }
    recovered.title = RecordingRecovery::kTitle;
    return recovered;
}

} // namespace

Task<RecordingRecovery::Outcome> RecordingRecovery::run(Inputs inputs) {
    Outcome outcome;
    Library library;
    try {
        const std::vector<Dictation> dictations = co_await inputs.store->allDictations();
        const std::vector<Note> notes = co_await inputs.store->allNotes();
        for (const Dictation& d : dictations) {
            library.ids.insert(d.id);
            if (d.audio) {
                library.referred.insert(d.audio->filename);
            }
        }
        for (const Note& n : notes) {
            if (n.audio) {
                library.referred.insert(n.audio->filename);
            }
        }
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        log().error("Recordings not looked for: the library could not be read: " +
                    errorDescription(std::current_exception()));
        co_return outcome;
    }

    Executor& back = currentExecutor();
    co_await switchTo(*inputs.workers);
    const Sweep found = sweep(inputs.audio->directory(), library, inputs, outcome);
    if (inputs.transcripts) {
        for (const Uuid& take : found.spentWords) {
            inputs.transcripts->remove(take);
        }
    }
    co_await switchTo(back);

    for (const Found& take : found.takes) {
        Dictation recovered = recoveredDictation(take);
        const std::string where =
            take.file ? take.file->string() : inputs.audio->directory().string();
        try {
            co_await inputs.store->saveDictation(recovered);
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            log().error("A recording no dictation refers to could not be offered back (" +
                        errorDescription(std::current_exception()) + "); left at " + where);
            continue;
        }
        if (inputs.transcripts) {
            inputs.transcripts->remove(take.take);
        }
        log().notice(take.file
                         ? "Recovered a recording no dictation referred to: " + where
                         : "Recovered the words of a take that kept no recording, from " + where);
        outcome.recovered.push_back(std::move(recovered));
    }
    co_return outcome;
}

} // namespace orlune
