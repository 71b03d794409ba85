#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace orlune {

// The private folder a copy handed to the default application is written into: by default
// "Shared" in the per-user temporary folder. A copy must stay while the other application may
// still be reading it, so it is removed when the hand-over fails and swept later: every copy at
// start, the ones older than kQuitAge at quit. Any thread.
class ShareHandoff {
public:
    // A copy handed over this recently may not be open in the other application yet.
    static constexpr std::chrono::minutes kQuitAge{1};

    static std::filesystem::path defaultFolder();

    // Writes `bytes` as `name` (a plain file name) into `folder`, 0600, after making sure that
    // the folder and the one above it (the temporary folder, under a shared one such as /tmp)
    // are this user's own, 0700, and no links. The copy's path, or none with `error` set.
    static std::optional<std::filesystem::path> write(const std::filesystem::path& folder,
                                                      std::string_view name, std::string_view bytes,
                                                      std::error_code& error);
    // Removes a copy that was not handed over. Never fails.
    static void remove(const std::filesystem::path& copy);
    // Removes the copies in `folder` not changed for `age` or longer (every copy for zero);
    // nothing in a folder that is not this user's own. Never fails.
    static void sweep(const std::filesystem::path& folder, std::chrono::system_clock::duration age);
};

} // namespace orlune
