#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Records/Dictation.hpp"

#include <filesystem>
#include <memory>
#include <vector>

namespace orlune {

class AudioFileStoring;
class DictationStore;

// Audio nobody could find, looked for once at start in the recordings folder. A take's file
// that no dictation or note refers to (its save failed, or the process was killed between the
// recording and the save) comes back as a dictation titled "Recovered recording" with the audio
// and an empty text, ready for re-transcription, and each is logged once with its path. The
// partial file a take killed while recording leaves (".<name>.m4a.tmp-…", no index written) is
// removed when it holds no audio; one that does cannot be played without its index and stays
// where it is, logged with its path.
class RecordingRecovery {
public:
    static constexpr const char* kTitle = "Recovered recording";
    // A partial file no larger holds the container's first boxes only.
    static constexpr std::uintmax_t kEmptyPartialBytes = 1024;

    struct Outcome {
        std::vector<Dictation> recovered;
        std::vector<std::filesystem::path> partialsRemoved;
        std::vector<std::filesystem::path> partialsKept;
    };

    // Reads the library (dictations and notes), lists the folder on `workers`, saves the
    // recovered dictations. Only files last written before `startedAt` count: a take of this run
    // may be between its file and its row. A library that cannot be read recovers nothing.
    static Task<Outcome> run(std::shared_ptr<DictationStore> store,
                             std::shared_ptr<AudioFileStoring> audio, Executor& workers,
                             Date startedAt);
};

} // namespace orlune
