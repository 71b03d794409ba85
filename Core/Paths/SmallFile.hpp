#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace orlune {

// Reading a small file (settings, journals, shared records, markers) whole, whatever stands at
// its name: the open never waits (a FIFO or a device put in the file's place cannot hang the
// reader), only a regular file is read, checked on the open descriptor, and no more than the
// cap is read, so a huge or sparse file costs nothing.
struct SmallFile {
    enum class Status {
        ok,
        // Nothing at the name.
        missing,
        // A FIFO, folder, device or socket; or a link where links are not followed.
        notRegular,
        // Owned by another user, where the owner is checked.
        otherOwner,
        // Larger than the cap; nothing of it was kept.
        tooLarge,
        // Any other failure to open or read; `error` says which.
        failed,
    };

    struct Options {
        // The most bytes a valid file of its kind can hold.
        std::size_t maximumBytes = 0;
        // Follow a symbolic link at the name (a path the user chose) instead of refusing it.
        bool followLinks = false;
        // Refuse a file that this user (the effective uid) does not own.
        bool requireOwner = false;
    };

    Status status = Status::failed;
    // The file's bytes when status is ok.
    std::string bytes;
    // The errno of a failure.
    int error = 0;

    bool ok() const { return status == Status::ok; }
    // A short English phrase for logs ("it is not a regular file", "it is larger than 1048576
    // bytes", …); empty when ok.
    std::string reason(const Options& options) const;

    static SmallFile read(const std::filesystem::path& path, const Options& options);
    // `name` in the open folder `folder`; never follows a link in `name` itself.
    static SmallFile readAt(int folder, const std::string& name, const Options& options);
};

} // namespace orlune
