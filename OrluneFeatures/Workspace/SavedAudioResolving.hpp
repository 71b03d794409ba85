#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Records/RecordedAudio.hpp"
#include "Core/Services/AudioFileStoring.hpp"
#include "OrluneFeatures/Workspace/SavedAudioSummary.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace orlune {

// Where a kept recording lives and how much the recordings take, written only against the
// audio store. Main thread, except where a member says otherwise.
class SavedAudioResolving {
public:
    virtual ~SavedAudioResolving() = default;

    virtual std::shared_ptr<AudioFileStoring> audioStore() const = 0;

    // The recording's file when one is given and its file exists; none otherwise.
    std::optional<std::filesystem::path> audioURL(const std::optional<RecordedAudio>& audio) const;
    // Measures the audio folder on `background` (a worker) and resumes on the awaiting
    // executor: the byte count as file-size text, and whether it is at least one byte. A folder
    // that cannot be listed measures 0. Never throws but Cancelled.
    Task<SavedAudioSummary> savedAudioSummary(Executor& background) const;
    // The same two answers, measured on the calling thread.
    std::string savedAudioSizeText() const;
    bool hasSavedAudio() const;
    // Removes every kept recording; answers how many files went.
    std::int64_t deleteAllSavedAudio() const;

    // The summary of a byte count.
    static SavedAudioSummary summaryOf(std::int64_t bytes);
};

} // namespace orlune
