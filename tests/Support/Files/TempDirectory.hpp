#pragma once

#include <filesystem>
#include <string_view>

namespace orlune::testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDirectory {
public:
    // The folder's name starts with `prefix`.
    explicit TempDirectory(std::string_view prefix = "orlune-test");
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    ~TempDirectory();

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace orlune::testsupport
