#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/Async/Task.hpp"
#include "OrluneSpeech/Audio/AudioFilePlayer.hpp"
#include "OrluneSpeech/Audio/AudioFilePlayerOpening.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

// The inline player of one saved recording without its widgets: it loads the file on the first
// play or seek (never before), plays, pauses, seeks and stops it, copies the position from the
// player ten times a second while playing, and rewinds when the file has played to its end.
// Observers hear a property only when its value changes. GUI thread (the executor's thread);
// held by shared_ptr (make), so the ticker and the end of playback hold it weakly.
//
// Without a sound server nothing can play: the attempt leaves the model as it was and
// unavailableReason() says why. A file that cannot be read changes nothing, silently, and the
// next play or seek tries again.
class AudioPlayerModel : public std::enable_shared_from_this<AudioPlayerModel> {
public:
    enum class Property {
        duration,
        currentTime,
        isPlaying,
        player,
        ticker,
        sessionClaimed,
        unavailableReason,
    };

    // The position ticker's period.
    static constexpr auto kTick = std::chrono::milliseconds(100);

    // `duration` is the recorded length in seconds (0 when unknown; below 0 and non-finite
    // values count as 0). Touches no file. `executor` runs the ticker and receives the end of
    // playback; it outlives the model.
    static std::shared_ptr<AudioPlayerModel> make(std::filesystem::path url, double duration,
                                                  std::shared_ptr<AudioFilePlayerOpening> opener,
                                                  Executor& executor);
    // Cancels the ticker and lets go of the player, which ends its sound. Does not give back
    // the playback claim (stop() does).
    ~AudioPlayerModel();
    AudioPlayerModel(const AudioPlayerModel&) = delete;
    AudioPlayerModel& operator=(const AudioPlayerModel&) = delete;

    const std::filesystem::path& url() const { return url_; }
    // Seconds; the given length until a loaded file reports its own (when above 0).
    double duration() const { return duration_; }
    double currentTime() const { return currentTime_; }
    bool isPlaying() const { return isPlaying_; }
    bool hasPlayer() const { return player_ != nullptr; }
    bool isTicking() const { return ticker_.valid() && !ticker_.done(); }
    bool sessionClaimed() const { return sessionClaimed_; }
    // Why the last attempt could play nothing (no sound server, or the output was lost);
    // none after a play that started.
    const std::optional<std::string>& unavailableReason() const { return unavailableReason_; }

    void play();
    void pause();
    // pause() while playing, else play().
    void toggle();
    // Ends playback: position 0, shown and played, and the playback claim given back.
    void stop();
    // Moves to `toProgress` (clamped to 0...1) of the duration; loads the file first if needed.
    // Playing goes on from there.
    void seek(double toProgress);

    double progress() const;
    std::string elapsedText() const;
    // "-" and the time left, never below 0:00.
    std::string remainingText() const;

    Subscription observe(Property property, std::function<void()> observer) const {
        return registrar_.observe(property, std::move(observer));
    }

    // Use make(); public for std::make_shared.
    AudioPlayerModel(std::filesystem::path url, double duration,
                     std::shared_ptr<AudioFilePlayerOpening> opener, Executor& executor);

private:
    bool loadPlayer();
    void startTicker();
    void stopTicker();
    void finished(const std::optional<std::string>& failure);
    static Task<void> tick(std::weak_ptr<AudioPlayerModel> model);

    template <class T>
    void assign(T& field, T value, Property property) {
        if (field == value) {
            return;
        }
        field = std::move(value);
        registrar_.notify(property);
    }
    void setCurrentTime(double seconds);

    const std::filesystem::path url_;
    const std::shared_ptr<AudioFilePlayerOpening> opener_;
    Executor& executor_;
    double duration_ = 0;
    double currentTime_ = 0;
    bool isPlaying_ = false;
    std::unique_ptr<AudioFilePlayer> player_;
    Handle<void> ticker_;
    bool sessionClaimed_ = false;
    std::optional<std::string> unavailableReason_;
    ObservationRegistrar<Property> registrar_;
};

} // namespace orlune
