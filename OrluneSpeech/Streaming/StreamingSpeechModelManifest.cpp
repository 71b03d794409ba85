#include "OrluneSpeech/Streaming/StreamingSpeechModelManifest.hpp"

#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Models/ModelFileDigest.hpp"

#include <iterator>
#include <system_error>

namespace orlune {

namespace {

namespace fs = std::filesystem;

// A compiled-model folder counts when it holds files and nothing in it is a link (a link could
// point the kit at anything on the disk).
bool isWholeFolder(const fs::path& folder) {
    std::error_code error;
    bool holdsFile = false;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const fs::file_type type = it->symlink_status(error).type();
        if (error || type == fs::file_type::symlink) {
            return false;
        }
        if (type == fs::file_type::regular) {
            holdsFile = true;
        } else if (type != fs::file_type::directory) {
            return false;
        }
    }
    return !error && holdsFile;
}

// The folders on the way to a nested entry ("encoder/") must be real folders too.
bool isReachedWithoutLinks(const fs::path& folder, const std::string& name) {
    fs::path at = folder;
    const fs::path relative(name);
    for (auto it = relative.begin(); it != relative.end() && std::next(it) != relative.end();
         ++it) {
        at /= *it;
        std::error_code error;
        if (fs::symlink_status(at, error).type() != fs::file_type::directory || error) {
            return false;
        }
    }
    return true;
}

bool passes(const StreamingSpeechModelManifest::Entry& entry, const fs::path& folder) {
    if (!isReachedWithoutLinks(folder, entry.name)) {
        return false;
    }
    const fs::path path = folder / entry.name;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error) {
        return false;
    }
    if (entry.isFolder) {
        return status.type() == fs::file_type::directory && isWholeFolder(path);
    }
    if (status.type() != fs::file_type::regular) {
        return false;
    }
    if (entry.size) {
        const std::uintmax_t size = fs::file_size(path, error);
        if (error || size != static_cast<std::uintmax_t>(*entry.size)) {
            return false;
        }
    }
    if (entry.sha256) {
        try {
            return ModelFileDigest::sha256(path) == *entry.sha256;
        } catch (const fs::filesystem_error&) {
            return false;
        }
    }
    return true;
}

} // namespace

StreamingSpeechModelManifest StreamingSpeechModelManifest::standard(StreamingSpeechModel model) {
    StreamingSpeechModelManifest manifest;
    for (std::string& name : requiredFiles(model)) {
        const bool folder = name.ends_with(".mlmodelc");
        manifest.entries.push_back({std::move(name), folder, std::nullopt, std::nullopt});
    }
    return manifest;
}

OrluneError StreamingSpeechModelManifest::refusal(StreamingSpeechModel model,
                                                  std::string_view name) {
    return OrluneError::transcriberUnavailable(
        std::string(displayName(model)) +
        " model files are missing or damaged: " + std::string(name) + ".");
}

void StreamingSpeechModelManifest::verify(StreamingSpeechModel model,
                                          const fs::path& folder) const {
    const auto refuse = [model](std::string_view name) { return refusal(model, name); };
    std::error_code error;
    if (fs::symlink_status(folder, error).type() != fs::file_type::directory || error) {
        throw refuse(repositoryFolder(model));
    }
    for (const Entry& entry : entries) {
        if (!passes(entry, folder)) {
            throw refuse(entry.name);
        }
    }
}

} // namespace orlune
