#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Transcription/OnlineTranscriptionProvider.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace orlune {

// One audio file exactly as it is uploaded: its bytes, its lower-case extension and its MIME
// type. A value. The static members read a file within one request's limits; they throw only
// OnlineTranscriptionError and Cancelled.
struct OnlineAudioFile {
    std::vector<std::uint8_t> data;
    // Lower case, without the dot.
    std::string fileExtension;
    std::string mimeType;

    bool operator==(const OnlineAudioFile&) const = default;

    // The accepted extensions and their MIME types. Made once, read-only; any thread.
    static const std::map<std::string, std::string>& mimeTypes();
    // The lower-cased extension of `file`'s name, without the dot; empty without one.
    static std::string extensionOf(const std::filesystem::path& file);

    // The file to upload for `file`: its own bytes, or for Azure MAI and a format it does not
    // take, the audio re-encoded as 16 kHz mono WAV. Refuses an unknown extension
    // (unsupportedAudio) before anything is read, a file above the provider's request size
    // (audioTooLarge), audio longer than `maximumDuration` seconds (audioTooLong) and what
    // cannot be read (unreadableAudio). The work runs on a thread of its own; cancelling the
    // awaiting task stops it and throws Cancelled.
    static Task<OnlineAudioFile> read(std::filesystem::path file,
                                      OnlineTranscriptionProvider provider, double maximumDuration);
    // `read` on the calling thread; `stop` stops it with Cancelled.
    static OnlineAudioFile readNow(const std::filesystem::path& file,
                                   OnlineTranscriptionProvider provider, double maximumDuration,
                                   const std::stop_token& stop);

    // The size in bytes of a regular, non-empty audio file (unsupportedAudio for an unknown
    // extension, unreadableAudio otherwise). A symbolic link the user picked is followed; a
    // pipe is never waited on.
    static std::int64_t fileSize(const std::filesystem::path& file);
    // The stated duration in seconds of the file's audio: unsupportedAudio without an audio
    // stream, unreadableAudio when it cannot be opened or states no positive finite duration,
    // audioTooLong above `maximumDuration` (equal passes).
    static double checkDuration(const std::filesystem::path& file, double maximumDuration);
    // At most `maximumBytes` of the file: unreadableAudio when it cannot be read or is empty,
    // audioTooLarge when it holds more. Reads one byte more than the limit at most.
    static std::vector<std::uint8_t> readBytes(const std::filesystem::path& file,
                                               std::int64_t maximumBytes);

    // A WAV file of 16 kHz mono 16-bit PCM: the 44-byte header, then `pcm`.
    static OnlineAudioFile wav(std::span<const std::uint8_t> pcm);
};

} // namespace orlune
