#include "OrluneSpeech/Moonshine/MoonshineModelInstaller.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Insertion/DiskSpace.hpp"
#include "Core/Insertion/StoragePreflight.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "OrluneSpeech/Models/ModelDownloader.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelFiles.hpp"

#include <stdexcept>
#include <system_error>

namespace orlune {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStagingPrefix = "staging-";
// Marks the folder for backup tools that honour the cache-directory convention: the model can
// always be downloaded again.
constexpr std::string_view kCacheTag =
    "Signature: 8a477f597d28d172789f06886806bc55\n"
    "# The Moonshine speech model, which can be downloaded again.\n";

// The download's failures in the words the user sees.
OrluneError downloadRefusal(const ModelDownloader::Failure& failure) {
    switch (failure.kind()) {
    case ModelDownloader::Failure::Kind::tooLarge:
        return MoonshineModelFiles::refusal("Unexpected model download size");
    case ModelDownloader::Failure::Kind::incomplete:
        return MoonshineModelFiles::refusal("Incomplete model download");
    case ModelDownloader::Failure::Kind::badStatus:
    case ModelDownloader::Failure::Kind::insecureURL:
    case ModelDownloader::Failure::Kind::tooManyRedirects:
        break;
    }
    return OrluneError::transcriberUnavailable(
        "Model download failed. Try again. Download Moonshine again in Settings.");
}

} // namespace

MoonshineModelInstaller::MoonshineModelInstaller(Parts parts)
    : parts_(std::move(parts)) {
    if (!parts_.downloader) {
        throw std::invalid_argument("MoonshineModelInstaller needs a downloader");
    }
    if (!parts_.availableCapacity) {
        parts_.availableCapacity = diskCapacity();
    }
}

MoonshineModelInstaller::Capacity MoonshineModelInstaller::diskCapacity() {
    return [](const fs::path& at) { return DiskSpace::availableCapacity(at); };
}

void MoonshineModelInstaller::verify(const fs::path& folder) const {
    MoonshineModelFiles::verifyModel(folder, parts_.manifest);
}

void MoonshineModelInstaller::storagePreflight(const fs::path& folder) const {
    storagePreflight(folder, parts_.manifest.totalBytes(), parts_.availableCapacity);
}

void MoonshineModelInstaller::storagePreflight(const fs::path& folder, std::int64_t bytes,
                                               const Capacity& capacity) {
    // The model's own volume, which may not be the one of the caches.
    fs::path at = folder;
    std::error_code error;
    while (!at.empty() && !fs::exists(at, error) && at != at.root_path()) {
        at = at.parent_path();
    }
    const std::optional<std::int64_t> available = capacity(at);
    if (!available) {
        return;
    }
    const StoragePreflight::Result result = StoragePreflight::check(*available, 2 * bytes);
    if (const auto message = result.message()) {
        throw OrluneError::transcriberUnavailable(*message);
    }
}

void MoonshineModelInstaller::removeLeftoverStaging(const fs::path& parent) {
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(kStagingPrefix) ||
            !Uuid::parse(std::string_view(name).substr(kStagingPrefix.size()))) {
            continue;
        }
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == fs::file_type::directory) {
            fs::remove_all(it->path(), ignored);
            OrluneLog::models().notice("removed the staging folder of an interrupted install: " +
                                       name);
        }
    }
}

Task<void> MoonshineModelInstaller::install(fs::path folder,
                                            std::function<void(double)> onProgress) {
    const fs::path parent = folder.parent_path();
    std::error_code error;
    if (!ensurePrivateDirectory(parent, error)) {
        throw fs::filesystem_error("cannot prepare the model folder", parent, error);
    }
    removeLeftoverStaging(parent);
    const fs::path staging = parent / (std::string(kStagingPrefix) + Uuid::random().uuidString());
    if (!fs::create_directory(staging, error) || error) {
        throw fs::filesystem_error("cannot create the staging folder", staging, error);
    }
    return run(parts_.manifest, parts_.downloader, std::move(folder), staging,
               std::move(onProgress));
}

Task<void> MoonshineModelInstaller::run(MoonshineModelManifest manifest,
                                        std::shared_ptr<ModelDownloader> downloader,
                                        fs::path folder, fs::path staging,
                                        std::function<void(double)> onProgress) {
    std::exception_ptr failure;
    try {
        const double total = static_cast<double>(manifest.totalBytes());
        std::string revision = manifest.revision;
        MoonshineModelMarker marker;
        std::int64_t completed = 0;
        bool firstFile = true;
        for (const auto& file : manifest.files) {
            checkCancellation();
            ModelDownloader::Request request;
            request.url = manifest.url(file, revision);
            request.destination = staging / file.name;
            request.expectedBytes = file.size;
            request.onProgress = [onProgress, completed, total](std::int64_t received) {
                if (onProgress) {
                    onProgress(static_cast<double>(completed + received) / total);
                }
            };
            ModelDownloader::Result result;
            try {
                result = co_await downloader->download(std::move(request));
            } catch (const ModelDownloader::Failure& refused) {
                throw downloadRefusal(refused);
            }
            if (firstFile && result.revision && !manifest.pinsRevision()) {
                // The rest of the set comes from the very commit the host resolved.
                revision = *result.revision;
            }
            firstFile = false;
            if (file.sha256 && result.sha256 && *file.sha256 != *result.sha256) {
                throw MoonshineModelFiles::refusal("Damaged model file: " + file.name);
            }
            const std::optional<std::string> expected = file.sha256 ? file.sha256 : result.sha256;
            const std::string digest =
                MoonshineModelFiles::verifyFile(file, staging / file.name, expected);
            if (!expected) {
                OrluneLog::models().notice("the model host reported no checksum for " + file.name +
                                           "; its SHA-256 is recorded");
            }
            marker.digests[file.name] = digest;
            completed += file.size;
        }
        marker.revision = revision;
        for (const auto& file : manifest.files) {
            MoonshineModelFiles::verifyFile(file, staging / file.name,
                                            marker.digests.at(file.name));
        }
        checkCancellation();
        MoonshineModelFiles::writeMarker(staging, manifest, marker);
        std::error_code error;
        if (!writeFileAtomically(staging / "CACHEDIR.TAG", kCacheTag, error)) {
            throw fs::filesystem_error("cannot mark the model folder", staging, error);
        }
        // A link in the folder's place goes, not what it points to.
        fs::remove_all(folder);
        fs::rename(staging, folder);
    } catch (...) {
        failure = std::current_exception();
    }
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace orlune
