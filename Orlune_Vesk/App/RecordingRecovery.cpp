#include "Orlune_Vesk/App/RecordingRecovery.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Services/DictationStore.hpp"
#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"

#include <sys/stat.h>

#include <set>
#include <string_view>

namespace orlune {

namespace {

const Logger& log() {
    return OrluneLog::category("persistence");
}

struct Found {
    std::vector<std::filesystem::path> unreferenced;
    std::vector<std::filesystem::path> partials;
};

Found look(const std::filesystem::path& folder, const std::set<std::string>& referred) {
    Found found;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error) || it->is_symlink(error)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        if (AudioFileStore::isAcceptedFilename(name)) {
            if (!referred.contains(name)) {
                found.unreferenced.push_back(it->path());
            }
        } else if (name.starts_with('.') && name.find(".m4a.tmp-") != std::string::npos) {
            found.partials.push_back(it->path());
        }
    }
    return found;
}

Date modifiedAt(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return Date::now();
    }
    return Date::fromSecondsSince1970(static_cast<double>(info.st_mtim.tv_sec) +
                                      static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

} // namespace

Task<RecordingRecovery::Outcome> RecordingRecovery::run(std::shared_ptr<DictationStore> store,
                                                        std::shared_ptr<AudioFileStoring> audio,
                                                        Executor& workers, Date startedAt) {
    Outcome outcome;
    std::set<std::string> referred;
    std::set<Uuid> ids;
    try {
        const std::vector<Dictation> dictations = co_await store->allDictations();
        const std::vector<Note> notes = co_await store->allNotes();
        for (const Dictation& d : dictations) {
            ids.insert(d.id);
            if (d.audio) {
                referred.insert(d.audio->filename);
            }
        }
        for (const Note& n : notes) {
            if (n.audio) {
                referred.insert(n.audio->filename);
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
    co_await switchTo(workers);
    const Found found = look(audio->directory(), referred);
    std::vector<std::pair<std::filesystem::path, Duration>> playable;
    for (const std::filesystem::path& file : found.unreferenced) {
        if (!(modifiedAt(file) < startedAt)) {
            continue;
        }
        const Duration length = AudioFileDurationReader::read(file);
        if (length.toSeconds() > 0) {
            playable.emplace_back(file, length);
        } else {
            log().error("A recording no dictation refers to does not play; left at " +
                        file.string());
        }
    }
    for (const std::filesystem::path& file : found.partials) {
        // A take of this run writes its partial file while the sweep runs: only an earlier
        // run's leftovers are removed or named.
        if (!(modifiedAt(file) < startedAt)) {
            continue;
        }
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (!error && size <= kEmptyPartialBytes) {
            std::filesystem::remove(file, error);
            if (!error) {
                outcome.partialsRemoved.push_back(file);
                continue;
            }
        }
        log().error("An unfinished recording (a take ended before its file was complete) cannot "
                    "be played; left at " +
                    file.string());
        outcome.partialsKept.push_back(file);
    }
    co_await switchTo(back);

    for (const auto& [file, length] : playable) {
        const std::string name = file.filename().string();
        // The file is named for its take, so the dictation gets the take's id when it is free.
        const std::optional<Uuid> named = Uuid::parse(file.stem().string());
        Dictation recovered;
        recovered.id = named && !ids.contains(*named) ? *named : Uuid::random();
        recovered.createdAt = modifiedAt(file);
        recovered.duration = length;
        recovered.localeIdentifier = "en-US";
        recovered.audio = RecordedAudio{name, length};
        recovered.title = kTitle;
        try {
            co_await store->saveDictation(recovered);
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            log().error("A recording no dictation refers to could not be offered back (" +
                        errorDescription(std::current_exception()) + "); left at " + file.string());
            continue;
        }
        log().notice("Recovered a recording no dictation referred to: " + file.string());
        outcome.recovered.push_back(std::move(recovered));
    }
    co_return outcome;
}

} // namespace orlune
