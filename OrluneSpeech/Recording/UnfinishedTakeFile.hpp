#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The file a take's writer leaves when its process dies before the take is finished: the
// writer's private temporary file (".<UUID>.m4a.tmp-…"), fragmented MPEG-4 whose whole
// fragments play. Completing it copies the audio it holds whole (Mpeg4Remux, nothing encoded
// again) into the take's own file, as a finished take is written (private temporary, synced,
// renamed into place), then removes the unfinished file.
class UnfinishedTakeFile {
public:
    // The take's file name ("<UUID>.m4a", an accepted recording name) that an unfinished file
    // named `name` was being written for; none for any other name.
    static std::optional<std::string> takeFilename(std::string_view name);

    // Completes `unfinished` into `destination`, which must not exist (nothing is replaced),
    // removes the unfinished file and returns the seconds kept. Whatever decodes counts: the
    // last packet a kill cut short ends the audio. With no audio at all, nothing is written,
    // the unfinished file stays and 0 comes back. Throws AudioFileError (the unfinished file
    // then stays) when the destination exists or cannot be written.
    static double complete(const std::filesystem::path& unfinished,
                           const std::filesystem::path& destination);
};

} // namespace orlune
