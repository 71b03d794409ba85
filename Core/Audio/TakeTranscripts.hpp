#pragma once

#include "Core/Base/FileDescriptor.hpp"
#include "Core/Base/Uuid.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace orlune {

// The words heard in each take while it is recorded, kept beside its recording in the audio
// folder as ".<UUID>.words", so that a take whose process dies comes back with what was heard
// (the start-up recovery reads them). Every keep replaces the file whole: a private temporary
// file (0600) written and renamed over it, never read half-written. It is not synced: the file
// is there for a process that dies, whose writes the system still puts on disk.
//
// Only inside the folder, through its descriptor, never following a link. Thread-safe;
// nothing throws. A take's first failed write is logged; the words then wait for the next.
class TakeTranscripts {
public:
    // The most bytes a take's words file is read with.
    static constexpr std::size_t kMaximumBytes = 4 * 1024 * 1024;

    // Over the audio folder, which the recorder makes private before a take writes into it.
    explicit TakeTranscripts(std::filesystem::path directory);
    TakeTranscripts(const TakeTranscripts&) = delete;
    TakeTranscripts& operator=(const TakeTranscripts&) = delete;

    const std::filesystem::path& directory() const { return directory_; }

    // ".<UUID>.words" for the take.
    static std::string filename(const Uuid& take);
    // The take a words file of this name belongs to; none for any other name.
    static std::optional<Uuid> takeOf(std::string_view name);

    // The take's words are now `words`; an unchanged text writes nothing.
    void keep(const Uuid& take, std::string_view words);
    // The take's words as last kept, by this process or an earlier one; none without a file.
    std::optional<std::string> read(const Uuid& take) const;
    // The take needs its words no longer (it is saved, or thrown away).
    void remove(const Uuid& take);

private:
    std::filesystem::path directory_;
    mutable std::mutex lock_;
    // The last text kept per take, so an event that changes nothing writes nothing.
    std::optional<std::pair<Uuid, std::string>> last_;
    std::set<Uuid> failedTakes_;
};

} // namespace orlune
