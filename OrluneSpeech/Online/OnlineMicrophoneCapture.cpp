#include "OrluneSpeech/Online/OnlineMicrophoneCapture.hpp"

#include "Core/Base/Uuid.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Capture/StreamingAudioCapture.hpp"
#include "OrluneSpeech/Online/KeptUploadRecordings.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"

#include <system_error>

namespace orlune {

namespace {

constexpr const char* kExtension = ".m4a";

std::filesystem::path privateFolder(std::filesystem::path folder) {
    std::error_code error;
    if (!ensurePrivateDirectory(folder, error)) {
        throw std::filesystem::filesystem_error("cannot keep online recordings here", folder,
                                                error);
    }
    return folder;
}

} // namespace

std::filesystem::path OnlineMicrophoneCapture::recordingsFolder() {
    return AppPaths::applicationSupport() / "DudezuVere" / "OnlineTranscription";
}

std::filesystem::path OnlineMicrophoneCapture::formerRecordingsFolder() {
    return AppPaths::caches() / "DudezuVere" / "OnlineTranscription";
}

OnlineMicrophoneCapture::OnlineMicrophoneCapture(std::shared_ptr<LiveAudioTap> secondaryAudioTap)
    : OnlineMicrophoneCapture(std::move(secondaryAudioTap), Options{}) {}

OnlineMicrophoneCapture::OnlineMicrophoneCapture(std::shared_ptr<LiveAudioTap> secondaryAudioTap,
                                                 Options options)
    : uploadTap_(options.uploadTap ? std::move(options.uploadTap)
                                   : std::make_shared<LiveAudioTap>())
    , url_(privateFolder(options.folder.empty() ? recordingsFolder() : std::move(options.folder)) /
           (Uuid::random().uuidString() + kExtension))
    , capture_(std::make_unique<StreamingAudioCapture>(uploadTap_, std::move(secondaryAudioTap),
                                                       std::move(options.engine), options.levels,
                                                       options.preferred)) {}

OnlineMicrophoneCapture::~OnlineMicrophoneCapture() {
    discard();
}

bool OnlineMicrophoneCapture::wasInterrupted() const {
    return capture_->interruptionMonitor().interrupted();
}

Stream<PCMBuffer> OnlineMicrophoneCapture::start() {
    uploadTap_->begin(url_);
    try {
        return capture_->start();
    } catch (...) {
        capture_->stop();
        throw;
    }
}

void OnlineMicrophoneCapture::stop() {
    capture_->stop();
}

std::filesystem::path OnlineMicrophoneCapture::finish() {
    if (!capture_->signal().logSummary()) {
        throw OrluneError::audioInputProducedNothing();
    }
    const std::optional<double> seconds = uploadTap_->finish(true);
    if (!seconds || *seconds <= 0) {
        throw OnlineTranscriptionError(OnlineTranscriptionError::Kind::unreadableAudio);
    }
    return url_;
}

std::filesystem::path OnlineMicrophoneCapture::keep() {
    kept_ = true;
    // Apart from the takes being written, so that what is kept can be counted, cleared and
    // swept without touching a take in progress.
    try {
        return KeptUploadRecordings(keptFolder(url_.parent_path())).keep(url_);
    } catch (const std::exception& error) {
        OrluneLog::speech().error(std::string("The recording stays where it was written: ") +
                                  error.what());
        return url_;
    }
}

std::filesystem::path OnlineMicrophoneCapture::keptFolder(const std::filesystem::path& folder) {
    return folder / "Kept";
}

void OnlineMicrophoneCapture::discard() {
    if (discarded_) {
        return;
    }
    discarded_ = true;
    capture_->stop();
    uploadTap_->finish(false);
    if (!kept_) {
        std::error_code ignored;
        std::filesystem::remove(url_, ignored);
    }
}

std::string OnlineMicrophoneCapture::gatedTranscript(std::string text) const {
    return capture_->voiceMeter().gatedTranscript(std::move(text));
}

} // namespace orlune
