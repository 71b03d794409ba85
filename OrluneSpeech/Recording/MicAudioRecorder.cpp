#include "OrluneSpeech/Recording/MicAudioRecorder.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "Core/Services/AudioFileStoring.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"

#include <utility>

namespace orlune {

MicAudioRecorder::MicAudioRecorder(std::shared_ptr<AudioFileStoring> store,
                                   std::shared_ptr<LiveAudioTap> tap)
    : store_(std::move(store))
    , tap_(std::move(tap)) {}

Task<void> MicAudioRecorder::start(Uuid take) {
    startNow(take);
    co_return;
}

Task<std::optional<RecordedAudio>> MicAudioRecorder::stop() {
    co_return stopNow();
}

std::optional<std::string> MicAudioRecorder::recordingFilename() const {
    std::lock_guard guard(lock_);
    return currentFilename_;
}

void MicAudioRecorder::startNow(const Uuid& take) {
    std::lock_guard guard(lock_);
    if (currentFilename_) {
        return;
    }
    // A folder that is not private is never written into: through a link the take would land
    // outside the store (out of reach of delete and delete-all), in another user's folder where
    // that user can read it or swap its files. The session goes on without a recording.
    if (!store_->ensureDirectory()) {
        OrluneLog::audio().error("Audio folder is not private; the take is not recorded");
        return;
    }
    const std::string filename = store_->makeFilename(take);
    currentFilename_ = filename;
    tap_->begin(store_->url(filename));
}

std::optional<RecordedAudio> MicAudioRecorder::stopNow() {
    std::lock_guard guard(lock_);
    if (!currentFilename_) {
        tap_->finish(false);
        return std::nullopt;
    }
    const std::string filename = *std::exchange(currentFilename_, std::nullopt);
    const std::optional<double> seconds = tap_->finish(false);
    if (seconds && *seconds > kMinimumSeconds) {
        return RecordedAudio::fromSeconds(filename, *seconds);
    }
    store_->delete_(RecordedAudio::fromSeconds(filename, 0));
    return std::nullopt;
}

} // namespace orlune
