#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Transcription/OnlineTranscriptionProvider.hpp"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace orlune {

// The files one online transcription uploads, in order: the recording itself when it fits the
// provider as it is, or its WAV parts in a private temporary folder of their own. A value.
struct OnlineAudioUpload {
    // Parts are written into a folder named this, followed by a new UUID, inside the per-user
    // temporary folder (0700; the parts are 0600).
    static constexpr std::string_view kFolderPrefix = "OrluneOnline-";

    std::vector<std::filesystem::path> files;
    // The folder of the parts; none when the recording is sent unchanged.
    std::optional<std::filesystem::path> temporaryDirectory;

    bool operator==(const OnlineAudioUpload&) const = default;

    // The plan for `file`: unchanged when its size, duration and type fit the provider's
    // requests, else converted to 16 kHz mono WAV and cut into parts that do. Throws
    // OnlineTranscriptionError (the checks of OnlineAudioFile; unreadableAudio, logged, for a
    // failure of the file system) or Cancelled, and then leaves no folder behind. The work runs
    // on a thread of its own; cancelling the awaiting task stops it.
    static Task<OnlineAudioUpload> prepare(std::filesystem::path file,
                                           OnlineTranscriptionProvider provider,
                                           double maximumDuration);
    // `prepare`'s work on the calling thread, untranslated: it may also throw
    // std::system_error. Removes its folder when it fails.
    static OnlineAudioUpload prepareNow(const std::filesystem::path& file,
                                        OnlineTranscriptionProvider provider,
                                        double maximumDuration, const std::stop_token& stop);

    // Deletes the folder of the parts with everything in it; the recording itself is never
    // touched. A failure is logged, never thrown.
    void removeTemporaryDirectory() const;

    // Makes a new, empty private folder for parts. Throws std::system_error.
    static std::filesystem::path makeTemporaryDirectory();
};

} // namespace orlune
