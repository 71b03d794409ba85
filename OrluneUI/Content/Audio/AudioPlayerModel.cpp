#include "OrluneUI/Content/Audio/AudioPlayerModel.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"
#include "OrluneSpeech/Audio/AudioPlaybackError.hpp"
#include "OrluneUI/Content/Audio/AudioTime.hpp"
#include "OrluneUI/Content/Audio/PlaybackSessionCoordinator.hpp"

#include <algorithm>
#include <exception>

namespace orlune {

std::shared_ptr<AudioPlayerModel>
AudioPlayerModel::make(std::filesystem::path url, double duration,
                       std::shared_ptr<AudioFilePlayerOpening> opener, Executor& executor) {
    return std::make_shared<AudioPlayerModel>(std::move(url), duration, std::move(opener),
                                              executor);
}

AudioPlayerModel::AudioPlayerModel(std::filesystem::path url, double duration,
                                   std::shared_ptr<AudioFilePlayerOpening> opener,
                                   Executor& executor)
    : url_(std::move(url))
    , opener_(std::move(opener))
    , executor_(executor)
    , duration_(std::max(AudioTime::finite(duration), 0.0)) {}

// A released model must not leave its ticker waking up with nothing to update.
AudioPlayerModel::~AudioPlayerModel() {
    ticker_.cancel();
}

bool AudioPlayerModel::loadPlayer() {
    if (player_) {
        return true;
    }
    std::unique_ptr<AudioFilePlayer> player;
    try {
        player = opener_->open(url_, executor_);
    } catch (const AudioPlaybackError& e) {
        // An unreadable file stays silent and is tried again next time; a missing sound server
        // is said, since no file will play until it is back.
        assign(unavailableReason_,
               e.reason() == AudioPlaybackError::Reason::soundServerUnavailable
                   ? std::optional<std::string>(e.what())
                   : std::nullopt,
               Property::unavailableReason);
        return false;
    } catch (const std::exception&) {
        return false;
    }
    if (!player) {
        return false;
    }
    player->setFinishHandler([weak = weak_from_this()](const std::optional<std::string>& failure) {
        if (const std::shared_ptr<AudioPlayerModel> self = weak.lock()) {
            self->finished(failure);
        }
    });
    const double length = AudioTime::finite(player->duration());
    if (length > 0) {
        assign(duration_, length, Property::duration);
    }
    player_ = std::move(player);
    registrar_.notify(Property::player);
    return true;
}

void AudioPlayerModel::play() {
    if (!loadPlayer()) {
        return;
    }
    try {
        player_->play();
    } catch (const AudioPlaybackError& e) {
        // A player that refuses to start must not look as if it were playing.
        assign(unavailableReason_, std::optional<std::string>(e.what()),
               Property::unavailableReason);
        return;
    }
    if (!sessionClaimed_) {
        assign(sessionClaimed_, true, Property::sessionClaimed);
        PlaybackSessionCoordinator::shared().claim();
    }
    assign(unavailableReason_, std::optional<std::string>(), Property::unavailableReason);
    assign(isPlaying_, true, Property::isPlaying);
    startTicker();
}

void AudioPlayerModel::pause() {
    if (player_) {
        player_->pause();
    }
    assign(isPlaying_, false, Property::isPlaying);
    stopTicker();
    if (player_) {
        setCurrentTime(player_->currentTime());
    }
}

void AudioPlayerModel::toggle() {
    if (isPlaying_) {
        pause();
    } else {
        play();
    }
}

void AudioPlayerModel::seek(double toProgress) {
    if (!loadPlayer()) {
        return;
    }
    const double target = AudioTime::seconds(toProgress, duration_);
    player_->setCurrentTime(target);
    setCurrentTime(target);
}

void AudioPlayerModel::stop() {
    if (player_) {
        // The player goes back to the start too, so the next play begins where the shown
        // position says.
        player_->stop();
    }
    assign(isPlaying_, false, Property::isPlaying);
    stopTicker();
    setCurrentTime(0);
    if (sessionClaimed_) {
        assign(sessionClaimed_, false, Property::sessionClaimed);
        PlaybackSessionCoordinator::shared().release();
    }
}

double AudioPlayerModel::progress() const {
    return AudioTime::progress(currentTime_, duration_);
}

std::string AudioPlayerModel::elapsedText() const {
    return AudioTime::format(currentTime_);
}

std::string AudioPlayerModel::remainingText() const {
    return "-" + AudioTime::format(std::max(duration_ - currentTime_, 0.0));
}

void AudioPlayerModel::setCurrentTime(double seconds) {
    assign(currentTime_, std::max(AudioTime::finite(seconds), 0.0), Property::currentTime);
}

void AudioPlayerModel::startTicker() {
    stopTicker();
    ticker_ = spawn(executor_, tick(weak_from_this()));
    registrar_.notify(Property::ticker);
}

void AudioPlayerModel::stopTicker() {
    if (!ticker_.valid()) {
        return;
    }
    ticker_.cancel();
    ticker_ = Handle<void>();
    registrar_.notify(Property::ticker);
}

void AudioPlayerModel::finished(const std::optional<std::string>& failure) {
    if (failure) {
        assign(unavailableReason_, failure, Property::unavailableReason);
    }
    assign(isPlaying_, false, Property::isPlaying);
    stopTicker();
    setCurrentTime(0);
    if (player_) {
        player_->setCurrentTime(0);
    }
}

Task<void> AudioPlayerModel::tick(std::weak_ptr<AudioPlayerModel> model) {
    while (!isCancelled()) {
        try {
            co_await sleepFor(kTick);
        } catch (const Cancelled&) {
            // The tick after a cut-short sleep still runs; pause, stop and the end of playback
            // lowered isPlaying first, so it changes nothing.
        }
        const std::shared_ptr<AudioPlayerModel> self = model.lock();
        if (!self) {
            co_return;
        }
        if (self->player_ && self->isPlaying_) {
            self->setCurrentTime(self->player_->currentTime());
        }
    }
}

} // namespace orlune
