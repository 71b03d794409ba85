#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Records/RecordedAudio.hpp"
#include "Core/Services/AudioFileStoring.hpp"
#include "OrluneFeatures/Workspace/SavedAudioSummary.hpp"
#include "OrluneSpeech/Online/KeptUploadRecordings.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace orlune {

// Where a kept recording lives and how much the recordings take, written against the audio
// store and the recordings online takes kept after a failed upload (both are "saved audio": the
// summary counts them and clearing removes them). Main thread, except where a member says
// otherwise.
class SavedAudioResolving {
public:
    virtual ~SavedAudioResolving() = default;

    virtual std::shared_ptr<AudioFileStoring> audioStore() const = 0;
    // The recordings of failed online uploads; none by default.
    virtual std::shared_ptr<const KeptUploadRecordings> keptUploads() const { return nullptr; }

    // The recording's file when one is given and its file exists; none otherwise.
    std::optional<std::filesystem::path> audioURL(const std::optional<RecordedAudio>& audio) const;
    // Measures the saved audio on `background` (a worker) and resumes on the awaiting executor:
    // the byte count as file-size text, and whether it is at least one byte. A folder that
    // cannot be listed measures 0. Never throws but Cancelled.
    Task<SavedAudioSummary> savedAudioSummary(Executor& background) const;
    // The same two answers, measured on the calling thread.
    std::string savedAudioSizeText() const;
    bool hasSavedAudio() const;
    // Removes every saved recording, the kept uploads included; answers how many files went.
    std::int64_t deleteAllSavedAudio() const;

    // The summary of a byte count.
    static SavedAudioSummary summaryOf(std::int64_t bytes);
};

} // namespace orlune
