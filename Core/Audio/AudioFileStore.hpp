#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/Records/RecordedAudio.hpp"
#include "Core/Services/AudioFileStoring.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The folder of recorded takes, one "<UUID>.m4a" file per take; the folder listing is the only
// index. Immutable; every operation is a synchronous file-system call on the calling thread, so
// a store may be used from any thread. No operation throws; file-system failures are swallowed,
// except that ensureDirectory says whether the folder may be written into.
//
// Names other than a canonical upper-case "<UUID>.m4a" are refused before they reach the file
// system, and a symbolic link in place of the audio folder is never followed.
class AudioFileStore final : public AudioFileStoring {
public:
    // "OrluneAudio" in the data folder ($XDG_DATA_HOME/dev.eriverizav.ori: recordings are the
    // library's, not a cache anything may clean); when there is none, in the per-user
    // temporary folder instead, with an error logged. Creates nothing.
    AudioFileStore();
    // A store over `directory`, for tests and other roots. Creates nothing.
    explicit AudioFileStore(std::filesystem::path directory);

    // The default choice with `dataFolder` in place of the data folder's lookup; `dataFolder`
    // throwing (no home folder) selects the temporary fallback.
    static AudioFileStore makeDefault(const std::function<std::filesystem::path()>& dataFolder);
    // Where earlier versions kept the recordings: "OrluneAudio" in the caches folder.
    static std::filesystem::path formerDefaultDirectory();

    // Whether `filename` is a name this store makes: 36-character upper-case UUID + ".m4a".
    static bool isAcceptedFilename(std::string_view filename);

    std::filesystem::path directory() const override { return directory_; }

    // Creates the folder (and missing parents) private to this user, narrowing a folder of this
    // user's to 0700. True when the folder is then private; false, creating nothing inside, when
    // it cannot be made or is not this user's own real folder: a link in its place, another
    // user's folder (or, in the temporary fallback, another user's temporary folder).
    bool ensureDirectory() override;

    // The take's path inside the folder; an empty path (which opens nothing) for a name that is
    // not accepted. Does not check that anything is there.
    std::filesystem::path url(const std::string& filename) const override;

    // The UUID's canonical upper-case text followed by ".m4a".
    std::string makeFilename(const Uuid& take) const override;

    // Whether any item (a dangling link too) is at the record's name; the duration is ignored.
    // False for a refused name.
    bool fileExists(const RecordedAudio& audio) const override;

    // Removes the item at the record's name (a folder with its contents down to 64 levels, a
    // link itself, never its target); every failure, a missing file included, is ignored.
    void delete_(const RecordedAudio& audio) override;

    // Removes every entry of the folder, hidden ones included, and returns how many removals
    // succeeded; 0 when the folder cannot be listed. The folder itself stays. Links are removed,
    // never followed.
    std::int64_t removeAll() override;

    // The sum of the sizes of the folder's entries, not descending into sub-folders or links;
    // 0 when the folder cannot be listed.
    std::int64_t totalBytes() const override;

    bool operator==(const AudioFileStore& other) const {
        return directory_ == other.directory_ && privateParent_ == other.privateParent_;
    }

private:
    AudioFileStore(std::filesystem::path directory, std::optional<std::filesystem::path> parent);

    std::filesystem::path directory_;
    // The per-user temporary folder when the store fell back to it; it must be private before
    // the audio folder is made inside it.
    std::optional<std::filesystem::path> privateParent_;
};

} // namespace orlune
