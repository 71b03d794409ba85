#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelFiles.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Base/FileDescriptor.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "OrluneSpeech/Models/ModelDownloader.hpp"
#include "OrluneSpeech/Models/ModelFileDigest.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelInstaller.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxTransducerCheck.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManifest.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <sstream>
#include <system_error>

namespace orlune {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMarkerLimit = 64 * 1024;
constexpr std::string_view kStagingPrefix = "staging-";
// Backup tools that honour the cache-directory convention skip the folder: it can always be
// downloaded again.
constexpr std::string_view kCacheTag = "Signature: 8a477f597d28d172789f06886806bc55\n"
                                       "# A speech model, which can be downloaded again.\n";

bool isDigest(std::string_view s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The marker's text, or none when there is no readable marker (a missing marker is a model
// that is not complete, not an error of the disk).
std::optional<std::string> readMarker(const fs::path& file) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMarkerLimit) {
            return std::nullopt;
        }
    }
}

// A regular file (not a link) of `size` bytes whose SHA-256 is `sha256` when given; returns
// the digest.
std::string checkFile(const SherpaOnnxModelFiles::Refusal& refuse, const std::string& name,
                      const fs::path& path, std::int64_t size,
                      const std::optional<std::string>& sha256) {
    checkCancellation();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != size) {
        throw refuse(name);
    }
    std::string digest;
    try {
        digest = ModelFileDigest::sha256(path);
    } catch (const fs::filesystem_error&) {
        throw refuse(name);
    }
    if (sha256 && digest != *sha256) {
        throw refuse(name);
    }
    return digest;
}

// The download's refusals as the file's damage, so that the manager starts afresh once.
std::exception_ptr asRefusal(const SherpaOnnxModelFiles::Refusal& refuse, const std::string& name,
                             const ModelDownloader::Failure& failure) {
    OrluneLog::models().error("download of " + name + " refused: " + failure.what());
    return std::make_exception_ptr(refuse(name));
}

Task<void> runInstall(SherpaOnnxModelExport exported, std::shared_ptr<ModelDownloader> downloader,
                      fs::path folder, fs::path staging, SherpaOnnxModelFiles::Progress progress,
                      SherpaOnnxModelFiles::Refusal refuse) {
    std::exception_ptr failure;
    try {
        SherpaOnnxModelMarker marker;
        std::string revision = exported.revision;
        std::int64_t completed = 0;
        const double total = static_cast<double>(std::max<std::int64_t>(exported.downloadBytes, 1));
        bool firstFile = true;
        for (const std::string& name : exported.files) {
            checkCancellation();
            ModelDownloader::Request request;
            request.url = exported.url(name, revision);
            request.destination = staging / name;
            request.expectedBytes = exported.fileLimitBytes;
            request.sizeFromHost = true;
            request.onProgress = [progress, completed, total](std::int64_t received) {
                if (progress) {
                    progress(std::min(1.0, static_cast<double>(completed + received) / total));
                }
            };
            ModelDownloader::Result result;
            std::exception_ptr refused;
            try {
                result = co_await downloader->download(std::move(request));
            } catch (const ModelDownloader::Failure& f) {
                refused = asRefusal(refuse, name, f);
            }
            if (refused) {
                std::rethrow_exception(refused);
            }
            if (firstFile && result.revision && !exported.pinsRevision()) {
                // The rest of the set comes from the very commit the hub resolved.
                revision = *result.revision;
            }
            firstFile = false;
            const std::string digest =
                checkFile(refuse, name, staging / name, result.bytes, result.sha256);
            if (!result.sha256) {
                OrluneLog::models().notice("the model hub reported no checksum for " + name +
                                           "; its SHA-256 is recorded");
            }
            marker.files[name] = {digest, result.bytes};
            completed += result.bytes;
        }
        marker.revision = revision;
        checkCancellation();
        SherpaOnnxModelFiles::writeMarker(staging, exported, marker);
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

} // namespace

std::string SherpaOnnxModelMarker::text(const SherpaOnnxModelExport& model) const {
    std::string out = "revision " + revision + "\n";
    for (const std::string& name : model.files) {
        const auto pin = files.find(name);
        if (pin != files.end()) {
            out += pin->second.sha256 + " " + std::to_string(pin->second.size) + " " + name + "\n";
        }
    }
    return out;
}

std::optional<SherpaOnnxModelMarker>
SherpaOnnxModelMarker::parse(std::string_view text, const SherpaOnnxModelExport& model) {
    SherpaOnnxModelMarker marker;
    std::istringstream in{std::string(text)};
    std::string line;
    if (!std::getline(in, line) || !line.starts_with("revision ") || line.size() <= 9) {
        return std::nullopt;
    }
    marker.revision = line.substr(9);
    for (const std::string& name : model.files) {
        if (!std::getline(in, line) || line.size() < 66 + 2 + name.size() ||
            !line.ends_with(" " + name) || !isDigest(line.substr(0, 64)) || line[64] != ' ') {
            return std::nullopt;
        }
        const std::string_view size =
            std::string_view(line).substr(65, line.size() - 65 - name.size() - 1);
        std::int64_t bytes = 0;
        const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), bytes);
        if (error != std::errc() || end != size.data() + size.size() || bytes < 0) {
            return std::nullopt;
        }
        marker.files[name] = {line.substr(0, 64), bytes};
    }
    // Exactly that, each line ended, nothing after.
    if (marker.text(model) != text) {
        return std::nullopt;
    }
    return marker;
}

SherpaOnnxModelFiles::Refusal SherpaOnnxModelFiles::refusalFor(StreamingSpeechModel model) {
    return [model](std::string_view name) {
        return StreamingSpeechModelManifest::refusal(model, name);
    };
}

SherpaOnnxModelMarker SherpaOnnxModelFiles::verify(const SherpaOnnxModelExport& exported,
                                                   const fs::path& folder, const Refusal& refuse) {
    std::error_code error;
    if (fs::symlink_status(folder, error).type() != fs::file_type::directory || error) {
        // A link could make the runtime load files from anywhere.
        throw refuse(folder.filename().string());
    }
    const std::optional<std::string> text = readMarker(folder / kMarkerName);
    const std::optional<SherpaOnnxModelMarker> marker =
        text ? SherpaOnnxModelMarker::parse(*text, exported) : std::nullopt;
    if (!marker || (exported.pinsRevision() && marker->revision != exported.revision)) {
        throw refuse(kMarkerName);
    }
    for (const std::string& name : exported.files) {
        const SherpaOnnxModelMarker::Pin& pin = marker->files.at(name);
        checkFile(refuse, name, folder / name, pin.size, pin.sha256);
    }
    return *marker;
}

SherpaOnnxModelMarker SherpaOnnxModelFiles::verify(StreamingSpeechModel model,
                                                   const SherpaOnnxModelExport& exported,
                                                   const fs::path& folder) {
    const Refusal refuse = refusalFor(model);
    std::error_code error;
    if (fs::symlink_status(folder, error).type() != fs::file_type::directory || error) {
        throw refuse(repositoryFolder(model));
    }
    return verify(exported, folder, refuse);
}

bool SherpaOnnxModelFiles::isInstalled(const SherpaOnnxModelExport& exported,
                                       const fs::path& folder) {
    std::error_code error;
    if (fs::symlink_status(folder, error).type() != fs::file_type::directory || error) {
        return false;
    }
    const std::optional<std::string> text = readMarker(folder / kMarkerName);
    const std::optional<SherpaOnnxModelMarker> marker =
        text ? SherpaOnnxModelMarker::parse(*text, exported) : std::nullopt;
    if (!marker || (exported.pinsRevision() && marker->revision != exported.revision)) {
        return false;
    }
    return std::all_of(exported.files.begin(), exported.files.end(), [&](const std::string& name) {
        struct stat info {};
        return ::lstat((folder / name).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
               info.st_size == marker->files.at(name).size;
    });
}

Task<void> SherpaOnnxModelFiles::install(SherpaOnnxModelExport exported,
                                         std::shared_ptr<ModelDownloader> downloader,
                                         fs::path folder, Progress progress, Refusal refuse) {
    const fs::path parent = folder.parent_path();
    std::error_code error;
    if (!ensurePrivateDirectory(parent, error)) {
        throw fs::filesystem_error("cannot prepare the model folder", parent, error);
    }
    MoonshineModelInstaller::removeLeftoverStaging(parent);
    const fs::path staging = parent / (std::string(kStagingPrefix) + Uuid::random().uuidString());
    if (!fs::create_directory(staging, error) || error) {
        throw fs::filesystem_error("cannot create the staging folder", staging, error);
    }
    return runInstall(std::move(exported), std::move(downloader), std::move(folder), staging,
                      std::move(progress), std::move(refuse));
}

Task<void> SherpaOnnxModelFiles::prepareTransducer(StreamingSpeechModel model,
                                                   SherpaOnnxModelExport exported,
                                                   std::shared_ptr<ModelDownloader> downloader,
                                                   StreamingRecognizer::LoadOptions options) {
    using Phase = StreamingRecognizer::Phase;
    std::exception_ptr unverified;
    try {
        verify(model, exported, options.folder);
    } catch (const OrluneError&) {
        unverified = std::current_exception();
    }
    if (unverified) {
        if (!options.allowDownload) {
            std::rethrow_exception(unverified);
        }
        if (options.progress) {
            options.progress(0, Phase::listingFiles);
        }
        Progress progress;
        if (options.progress) {
            progress = [report = options.progress](double fraction) {
                report(fraction, Phase::downloadingFiles);
            };
        }
        co_await install(exported, std::move(downloader), options.folder, std::move(progress),
                         refusalFor(model));
        verify(model, exported, options.folder);
    }
    if (options.verifyBeforeLoading) {
        options.verifyBeforeLoading(options.folder);
    }
    SherpaOnnxTransducerCheck::verify(model, exported, options.folder);
    if (options.progress) {
        options.progress(1, Phase::compilingModel);
    }
}

void SherpaOnnxModelFiles::writeMarker(const fs::path& folder,
                                       const SherpaOnnxModelExport& exported,
                                       const SherpaOnnxModelMarker& marker) {
    std::error_code error;
    if (!writeFileAtomically(folder / kMarkerName, marker.text(exported), error)) {
        throw fs::filesystem_error("cannot write the model marker", folder / kMarkerName, error);
    }
}

} // namespace orlune
