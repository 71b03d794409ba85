#include "OrluneFeatures/Workspace/RecordingsRelocation.hpp"

#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/FolderMove.hpp"
#include "OrluneFeatures/Library/HeldNoteRecordings.hpp"
#include "OrluneSpeech/Online/KeptUploadRecordings.hpp"
#include "OrluneSpeech/Online/OnlineMicrophoneCapture.hpp"

#include <string>
#include <system_error>

namespace orlune {

namespace {

const Logger& log() {
    return OrluneLog::category("persistence");
}

void report(const FolderMove::Outcome& outcome, const std::filesystem::path& from,
            const std::filesystem::path& to) {
    if (outcome.moved > 0) {
        log().notice("Moved " + std::to_string(outcome.moved) + " recording file(s) from " +
                     from.string() + " to " + to.string());
    }
    if (outcome.left > 0) {
        log().error(std::to_string(outcome.left) +
                    " recording file(s) could not be moved and "
                    "stay in " +
                    from.string());
    }
}

} // namespace

RecordingsRelocation::Folders RecordingsRelocation::defaults() {
    return Folders{
        .formerAudio = AudioFileStore::formerDefaultDirectory(),
        .audio = AudioFileStore().directory(),
        .formerKeptUploads =
            OnlineMicrophoneCapture::keptFolder(OnlineMicrophoneCapture::formerRecordingsFolder()),
        .keptUploads = KeptUploadRecordings::defaultFolder(),
    };
}

void RecordingsRelocation::run(const Folders& folders) {
    std::error_code error;
    // The names held for an undo join the new list first: a recording that moves is still
    // known as deleted, so the start-up sweep removes it instead of recovery bringing it back.
    const std::filesystem::path formerHeld = HeldNoteRecordings::fileBeside(folders.formerAudio);
    if (std::filesystem::is_regular_file(formerHeld, error)) {
        const HeldNoteRecordings former(formerHeld);
        HeldNoteRecordings held(HeldNoteRecordings::fileBeside(folders.audio));
        for (const std::string& name : former.held()) {
            held.hold(name);
        }
        std::filesystem::remove(formerHeld, error);
    }
    if (folders.formerAudio != folders.audio) {
        report(FolderMove::moveFiles(folders.formerAudio, folders.audio), folders.formerAudio,
               folders.audio);
    }
    if (folders.formerKeptUploads != folders.keptUploads) {
        report(FolderMove::moveFiles(folders.formerKeptUploads, folders.keptUploads),
               folders.formerKeptUploads, folders.keptUploads);
    }
}

} // namespace orlune
