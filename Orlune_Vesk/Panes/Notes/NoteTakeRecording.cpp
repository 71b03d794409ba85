#include "Orlune_Vesk/Panes/Notes/NoteTakeRecording.hpp"

#include "Core/Base/Uuid.hpp"
#include "Core/Log/Logger.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Services/AudioFileStoring.hpp"

#include <filesystem>
#include <system_error>

namespace orlune {

std::optional<RecordedAudio> NoteTakeRecording::ownCopy(AudioFileStoring& store,
                                                        const RecordedAudio& take) {
    if (!store.fileExists(take)) {
        return std::nullopt;
    }
    RecordedAudio own = take;
    own.filename = store.makeFilename(Uuid::random());
    const std::filesystem::path from = store.url(take.filename);
    const std::filesystem::path to = store.url(own.filename);
    std::error_code error;
    std::filesystem::create_hard_link(from, to, error);
    if (error) {
        error.clear();
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, error);
    }
    if (error) {
        OrluneLog::category("Notes").error("the note's copy of a recording could not be made: " +
                                           error.message());
        std::filesystem::remove(to, error);
        return std::nullopt;
    }
    return own;
}

} // namespace orlune
