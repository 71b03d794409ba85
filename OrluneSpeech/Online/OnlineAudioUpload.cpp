#include "OrluneSpeech/Online/OnlineAudioUpload.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Online/DetachedWork.hpp"
#include "OrluneSpeech/Online/OnlineAudioChunkWriter.hpp"
#include "OrluneSpeech/Online/OnlineAudioFile.hpp"
#include "OrluneSpeech/Online/OnlineWaveEncoder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace orlune {

namespace {

using Error = OnlineTranscriptionError;

} // namespace

std::filesystem::path OnlineAudioUpload::makeTemporaryDirectory() {
    const std::filesystem::path base = AppPaths::temporary();
    std::error_code error;
    if (!ensurePrivateDirectory(base, error)) {
        throw std::system_error(error, "the temporary folder is not private");
    }
    std::filesystem::path folder =
        base / (std::string(kFolderPrefix) + Uuid::random().uuidString());
    // A new name: nothing already there is used.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot make a parts folder");
    }
    return folder;
}

void OnlineAudioUpload::removeTemporaryDirectory() const {
    if (!temporaryDirectory) {
        return;
    }
    std::error_code error;
    std::filesystem::remove_all(*temporaryDirectory, error);
    if (error) {
        OrluneLog::speech().error("Could not remove temporary transcription audio");
    }
}

OnlineAudioUpload OnlineAudioUpload::prepareNow(const std::filesystem::path& file,
                                                OnlineTranscriptionProvider provider,
                                                double maximumDuration,
                                                const std::stop_token& stop) {
    throwIfStopped(stop);
    const std::int64_t size = OnlineAudioFile::fileSize(file);
    const double duration = OnlineAudioFile::checkDuration(file, maximumDuration);
    const OnlineTranscriptionCapabilities limits = capabilities(provider);
    if (size <= limits.maximumRequestAudioBytes &&
        duration <= limits.maximumRequestDurationSeconds &&
        limits.acceptedExtensions.contains(OnlineAudioFile::extensionOf(file))) {
        return {{file}, std::nullopt};
    }
    OnlineAudioUpload upload{{}, makeTemporaryDirectory()};
    try {
        OnlineAudioChunkWriter writer(*upload.temporaryDirectory, limits, stop);
        OnlineWaveEncoder::encodePCM(
            file, maximumDuration,
            [&writer](std::span<const std::uint8_t> pcm) { writer.append(pcm); }, stop);
        writer.finish();
        upload.files = writer.files();
    } catch (...) {
        upload.removeTemporaryDirectory();
        throw;
    }
    return upload;
}

Task<OnlineAudioUpload> OnlineAudioUpload::prepare(std::filesystem::path file,
                                                   OnlineTranscriptionProvider provider,
                                                   double maximumDuration) {
    std::function<OnlineAudioUpload(std::stop_token)> work =
        [file, provider, maximumDuration](std::stop_token stop) {
            return prepareNow(file, provider, maximumDuration, stop);
        };
    std::optional<OnlineAudioUpload> upload;
    try {
        upload = co_await runDetached(std::move(work));
    } catch (const Cancelled&) {
        throw;
    } catch (const Error&) {
        checkCancellation();
        throw;
    } catch (...) {
        checkCancellation();
        OrluneLog::speech().error("Could not prepare audio for transcription");
        throw Error(Error::Kind::unreadableAudio);
    }
    if (isCancelled()) {
        upload->removeTemporaryDirectory();
        throw Cancelled();
    }
    co_return std::move(*upload);
}

} // namespace orlune
