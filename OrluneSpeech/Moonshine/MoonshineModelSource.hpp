#pragma once

#include "Core/Async/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace orlune {

// Where the Moonshine manager's model comes from and how a folder of it is checked: the library
// maker's published model (MoonshineModelInstaller over its manifest), or the speech runtime's
// export of a Moonshine model for a build without the library. The manager runs one call at a
// time.
class MoonshineModelSource {
public:
    virtual ~MoonshineModelSource() = default;

    // Whether `folder` holds a complete, checked model. Throws the refusal
    // (OrluneError::transcriberUnavailable ending in MoonshineModelFiles::kAdvice) or the file
    // system's errors; Cancelled while hashing. Blocks while it reads.
    virtual void verify(const std::filesystem::path& folder) const = 0;
    // Refuses (OrluneError::transcriberUnavailable with StoragePreflight's message) when the
    // volume the model goes on has too little free space for the download; passes when the
    // space cannot be told.
    virtual void storagePreflight(const std::filesystem::path& folder) const = 0;
    // Builds a complete, checked copy of the model in a staging folder beside `folder` and only
    // then puts it in place. `onProgress` gets the fraction of the download done (0...1), from
    // the downloader's thread. Fails with the download's reasons, the file system's errors,
    // URLError for the transfer, and Cancelled.
    virtual Task<void> install(std::filesystem::path folder,
                               std::function<void(double)> onProgress) = 0;
    // The size of the download in decimal bytes, as the settings show it.
    virtual std::int64_t downloadBytes() const = 0;
};

} // namespace orlune
