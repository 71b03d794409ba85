/*
 * Decides whether a model folder on disk is whole, by its marker and by hashing its files again.
 * verifyModel reads and parses the marker, then passes each recorded digest to verifyFile. Called
 * without an expected digest, verifyFile returns the one a new marker can record, which
 * writeMarker stores in the form that parse accepts.
 */
#include "OrluneSpeech/Moonshine/MoonshineModelFiles.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "Core/Paths/SmallFile.hpp"
#include "OrluneSpeech/Models/ModelFileDigest.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <system_error>

namespace orlune {

namespace {

namespace fs = std::filesystem;

// A marker is a few hundred bytes; anything longer is not one.
constexpr std::size_t kMarkerLimit = 64 * 1024;

// Upper-case digits are refused, because digests are compared as plain text and ModelFileDigest
// writes lower case.
bool isDigest(std::string_view s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string readMarker(const fs::path& file) {
    const SmallFile marker = SmallFile::read(file, {.maximumBytes = kMarkerLimit});
    // Stays as the code for a marker that is not a regular file or has another owner, where no
    // system error is taken over.
    int code = EINVAL;
    switch (marker.status) {
    case SmallFile::Status::ok:
        return marker.bytes;
    case SmallFile::Status::tooLarge:
        // Not a marker; the parse that follows refuses it.
        return {};
    case SmallFile::Status::missing:
        code = ENOENT;
        break;
    case SmallFile::Status::failed:
        code = marker.error;
        break;
    case SmallFile::Status::notRegular:
    case SmallFile::Status::otherOwner:
        break;
    }
    throw fs::filesystem_error("cannot read the model marker", file,
                               std::error_code(code, std::generic_category()));
}

} // namespace

std::string MoonshineModelMarker::text(const MoonshineModelManifest& manifest) const {
    std::string out = "revision " + revision + "\n";
    for (const auto& file : manifest.files) {
        const auto digest = digests.find(file.name);
        // A file without a digest gets a line of only a space and its name, which parse refuses
        // for its length.
        out += (digest != digests.end() ? digest->second : std::string()) + " " + file.name + "\n";
    }
    return out;
}

std::optional<MoonshineModelMarker>
MoonshineModelMarker::parse(std::string_view text, const MoonshineModelManifest& manifest) {
    MoonshineModelMarker marker;
    std::istringstream in{std::string(text)};
    std::string line;
    // The prefix is 9 characters long, so a line of 9 has an empty revision.
    if (!std::getline(in, line) || !line.starts_with("revision ") || line.size() <= 9) {
        return std::nullopt;
    }
    marker.revision = line.substr(9);
    for (const auto& file : manifest.files) {
        // 64 digits, a space and the name: for a name of 10 characters the line has 75. The length
        // is tested first, since substr(64) would throw on a shorter line.
        if (!std::getline(in, line) || line.size() != 65 + file.name.size() ||
            line.substr(64) != " " + file.name || !isDigest(line.substr(0, 64))) {
            return std::nullopt;
        }
        marker.digests[file.name] = line.substr(0, 64);
    }
    // Exactly that, each line ended, nothing after.
    if (marker.text(manifest) != text) {
        return std::nullopt;
    }
    return marker;
}

OrluneError MoonshineModelFiles::refusal(std::string_view cause) {
    return OrluneError::transcriberUnavailable(std::string(cause) + std::string(kAdvice));
}

std::string MoonshineModelFiles::verifyFile(const MoonshineModelManifest::File& file,
                                            const fs::path& path,
                                            const std::optional<std::string>& expected) {
    checkCancellation();
    struct stat info {};
    // lstat describes a link itself, not its target, so a link fails the regular-file test below.
    if (::lstat(path.c_str(), &info) != 0) {
        throw fs::filesystem_error("cannot inspect the model file", path,
                                   std::error_code(errno, std::generic_category()));
    }
    // The size costs no reading, so a file cut short is refused before hundreds of megabytes are
    // hashed.
    if (!S_ISREG(info.st_mode) || info.st_size != file.size) {
        throw refusal("Incomplete model file: " + file.name);
    }
    const std::string digest = ModelFileDigest::sha256(path);
    if (expected && digest != *expected) {
        throw refusal("Damaged model file: " + file.name);
    }
    return digest;
}

MoonshineModelMarker MoonshineModelFiles::verifyModel(const fs::path& folder,
                                                      const MoonshineModelManifest& manifest) {
    std::error_code error;
    // With `error` passed, a folder that cannot be inspected does not throw here; reading its
    // marker then reports the failure.
    if (fs::symlink_status(folder, error).type() == fs::file_type::symlink) {
        // A link could make the library load files from anywhere.
        throw refusal("Incomplete model");
    }
    const std::optional<MoonshineModelMarker> marker =
        MoonshineModelMarker::parse(readMarker(folder / kMarkerName), manifest);
    // A manifest that pins no revision accepts whichever one the marker records.
    if (!marker || (manifest.pinsRevision() && marker->revision != manifest.revision)) {
        throw refusal("Incomplete model");
    }
    for (const auto& file : manifest.files) {
        // `at` finds an entry for each file, because parse succeeded with this same manifest.
        const std::string& recorded = marker->digests.at(file.name);
        // Comparing the two digests first refuses a mismatch without reading the file. Once they
        // are equal, the check against the recorded one covers the pinned one too.
        if (file.sha256 && *file.sha256 != recorded) {
            throw refusal("Damaged model file: " + file.name);
        }
        verifyFile(file, folder / file.name, recorded);
    }
    return *marker;
}

void MoonshineModelFiles::writeMarker(const fs::path& folder,
                                      const MoonshineModelManifest& manifest,
                                      const MoonshineModelMarker& marker) {
    std::error_code error;
    // Nothing here compares the marker with the files, so its digests must come from files already
    // checked.
    if (!writeFileAtomically(folder / kMarkerName, marker.text(manifest), error)) {
        throw fs::filesystem_error("cannot write the model marker", folder / kMarkerName, error);
    }
}

} // namespace orlune
