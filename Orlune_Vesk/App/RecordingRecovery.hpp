#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Records/Dictation.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orlune {

class AudioFileStoring;
class DictationStore;
class TakeTranscripts;

// What an earlier run left of takes the library lost track of, looked for once at start in
// the recordings folder, so that no take a crash, a kill or a failed save ended is lost:
// - a take's file that no dictation or note refers to (its save failed, or the process died
//   between the recording and the save) comes back as a dictation titled "Recovered
//   recording" with its audio and the words kept beside it while it was recorded (empty when
//   none were), ready for re-transcription;
// - the unfinished file of a take whose process died while recording (".<name>.m4a.tmp-…")
//   is completed into the take's file first (UnfinishedTakeFile: whatever plays), and comes
//   back the same way; one that holds only the container's first boxes is removed, and one
//   that holds more that does not play stays where it is, logged;
// - the words of a take that left no audio at all come back as a dictation of their own.
// Recordings held for the undo of a deletion never come back. Each is logged once with its
// path.
class RecordingRecovery {
public:
    static constexpr const char* kTitle = "Recovered recording";
    // An unfinished file no larger that holds no audio holds the container's first boxes only.
    static constexpr std::uintmax_t kEmptyPartialBytes = 4096;

    struct Inputs {
        std::shared_ptr<DictationStore> store;
        std::shared_ptr<AudioFileStoring> audio;
        // The words kept beside the recordings; may be absent (no words then).
        std::shared_ptr<TakeTranscripts> transcripts;
        // The recordings of deleted records (an undo still offered, or an earlier run's).
        std::set<std::string> deleted;
        // Runs the file work.
        Executor* workers = nullptr;
        // Only files last written before it count: a take of this run may be between its
        // file and its row.
        Date startedAt;
    };

    struct Outcome {
        std::vector<Dictation> recovered;
        // Unfinished files that held no audio, removed.
        std::vector<std::filesystem::path> partialsRemoved;
        // Unfinished files completed into a take's file (which is then recovered).
        std::vector<std::filesystem::path> partialsCompleted;
        // Unfinished files left where they are (they could not be completed), logged.
        std::vector<std::filesystem::path> partialsKept;
    };

    // Reads the library (dictations and notes), works on the folder on the workers, saves the
    // recovered dictations. A library that cannot be read recovers nothing.
    static Task<Outcome> run(Inputs inputs);
};

} // namespace orlune
