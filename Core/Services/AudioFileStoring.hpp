#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/RecordedAudio.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orlune {

// The directory of recorded takes. No member throws; file-system failures are swallowed as
// each member says (ensureDirectory reports its own). Safe to use from any thread.
class AudioFileStoring {
public:
    virtual ~AudioFileStoring() = default;

    // The audio directory.
    virtual std::filesystem::path directory() const = 0;
    // Creates the directory with its parents. True when it exists and is private to this user
    // (no link in its place, this user's own, no access for others), so takes may be written
    // into it; false otherwise, and nothing may be written there.
    virtual bool ensureDirectory() = 0;
    // Where a file of that name lives inside the directory; checks nothing on disk.
    virtual std::filesystem::path url(const std::string& filename) const = 0;
    // The UUID's canonical upper-case text followed by ".m4a".
    virtual std::string makeFilename(const Uuid& take) const = 0;
    // Whether a file exists for the recording's name (its duration is ignored).
    virtual bool fileExists(const RecordedAudio& audio) const = 0;
    // Removes the recording's file; a failure is ignored. (`delete` is a keyword.)
    virtual void delete_(const RecordedAudio& audio) = 0;
    // Removes every entry of the directory and returns how many removals succeeded.
    virtual std::int64_t removeAll() = 0;
    // The sum of the sizes of the directory's entries; 0 when it cannot be listed.
    virtual std::int64_t totalBytes() const = 0;

    // False for no recording, else fileExists.
    bool hasAudioFile(const std::optional<RecordedAudio>& audio) const;
    // totalBytes() measured on `background` (a thread pool), so the caller's thread never
    // scans; the caller resumes on its own executor. The store must outlive the call.
    Task<std::int64_t> totalBytesInBackground(Executor& background) const;
};

} // namespace orlune
