/*
 * Keeps an ordered list of distinct recording names in memory and mirrors it to a text file. The
 * constructor loads the file; hold and release change the list under one mutex and rewrite the
 * whole file only when something changed.
 */
#include "OrluneFeatures/Library/HeldNoteRecordings.hpp"

#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/PrivateDirectory.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace orlune {

namespace {

// Far more than a file of 36-character names held for undo ever needs.
constexpr std::uintmax_t kMaximumFileBytes = 1 << 20;

std::vector<std::string> readNames(const std::filesystem::path& file) {
    std::vector<std::string> names;
    std::error_code error;
    // A symbolic link is not followed but refused. When the size cannot be read, file_size returns
    // the largest value, which also exceeds the limit.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)) ||
        std::filesystem::file_size(file, error) > kMaximumFileBytes || error) {
        return names;
    }
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // A damaged or repeated line is dropped by itself; the other names keep their order.
        if (AudioFileStore::isAcceptedFilename(line) &&
            std::find(names.begin(), names.end(), line) == names.end()) {
            names.push_back(line);
        }
    }
    return names;
}

} // namespace

std::filesystem::path HeldNoteRecordings::fileBeside(const std::filesystem::path& audioDirectory) {
    return audioDirectory.parent_path() / "held-note-recordings";
}

HeldNoteRecordings::HeldNoteRecordings(std::filesystem::path file)
    : file_(std::move(file))
    , names_(readNames(file_)) {}

void HeldNoteRecordings::hold(const std::string& filename) {
    if (!AudioFileStore::isAcceptedFilename(filename)) {
        return;
    }
    const std::lock_guard guard(lock_);
    if (std::find(names_.begin(), names_.end(), filename) != names_.end()) {
        return;
    }
    names_.push_back(filename);
    saveLocked();
}

void HeldNoteRecordings::release(const std::string& filename) {
    release(std::vector<std::string>{filename});
}

void HeldNoteRecordings::release(const std::vector<std::string>& filenames) {
    const std::lock_guard guard(lock_);
    const auto kept = std::remove_if(names_.begin(), names_.end(), [&](const std::string& name) {
        return std::find(filenames.begin(), filenames.end(), name) != filenames.end();
    });
    // Nothing matched, so the file is left untouched.
    if (kept == names_.end()) {
        return;
    }
    names_.erase(kept, names_.end());
    saveLocked();
}

std::vector<std::string> HeldNoteRecordings::held() const {
    const std::lock_guard guard(lock_);
    return names_;
}

// The caller must hold lock_, which also keeps file writes in the order of the changes. Locking
// again here would deadlock.
void HeldNoteRecordings::saveLocked() const {
    std::string text;
    for (const std::string& name : names_) {
        text += name;
        text += '\n';
    }
    std::error_code error;
    // After a failure the next successful save writes the full list, including names missed now.
    if (!ensurePrivateDirectory(file_.parent_path(), error) ||
        !writeFileAtomically(file_, text, error)) {
        OrluneLog::category("Notes").error("Could not note the recordings kept for undo: " +
                                           error.message());
    }
}

} // namespace orlune
