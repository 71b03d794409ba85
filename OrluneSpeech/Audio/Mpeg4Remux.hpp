#pragma once

#include <cstdint>
#include <string>

namespace orlune {

// The audio packets of an MPEG-4 file copied, unchanged, into a plain MPEG-4 file with its
// whole index (the form a finished take is kept in): a take's fragmented file, whole or cut
// short by a process that died, becomes a file every player reads with its true length (the
// encoder's start-up samples trimmed). Packets a cut-short file holds only in part are left
// out. Works on descriptors the caller opened (`input` readable and seekable, `output` an
// empty file), so nothing is opened by name.
struct Mpeg4Remux {
    // The samples FFmpeg's AAC encoder puts before the audio (its start-up delay), which a
    // fragmented file does not mark.
    static constexpr std::int64_t kAacPriming = 1024;

    // Copies the first audio stream of `input` into `output`, whose container follows the
    // extension of `name` (".m4a"), its first `primingSamples` marked as not to be heard;
    // returns the seconds copied, without those (0: no whole packet, and `output` then holds
    // no file to keep). Throws AudioFileError when `input` is no MPEG-4 audio or `output`
    // cannot be written.
    static double copy(int input, int output, const std::string& name, std::int64_t primingSamples);
};

} // namespace orlune
