#pragma once

#include "Core/Records/RecordedAudio.hpp"

#include <optional>

namespace orlune {

class AudioFileStoring;

// A dictated take's recording belongs to the history dictation the take saved; a note that the
// take is added to gets a file of its own for it (a second name for the same file where the
// file system allows, else a copy), so that deleting the note, or replacing its recording,
// never removes the file the dictation still plays. None when no file could be made: the note
// then goes without the recording rather than share it.
class NoteTakeRecording {
public:
    NoteTakeRecording() = delete;

    static std::optional<RecordedAudio> ownCopy(AudioFileStoring& store, const RecordedAudio& take);
};

} // namespace orlune
