#pragma once

#include "Core/Base/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orlune {

// Whether a listening take still captures: a pure value with a transition function over the
// signals a monitor sees, raising an alert when capture stops and another when it recovers.
struct CaptureHealth {
    enum class PauseReason { interruption, microphoneDisconnected, mediaServicesReset, byYou };
    enum class StallReason { noAudio, noWords };

    // The shown text of a reason ("Paused by a call or another app", "No audio for 5 s" ...).
    static std::string label(PauseReason reason);
    static std::string label(StallReason reason);

    class Status {
    public:
        enum class Kind { paused, stalled, healthy };

        static Status healthy() { return Status(Kind::healthy, {}, {}); }
        static Status paused(PauseReason r) { return Status(Kind::paused, r, {}); }
        static Status stalled(StallReason r) { return Status(Kind::stalled, {}, r); }

        Kind kind() const { return kind_; }
        bool isPaused(PauseReason r) const { return kind_ == Kind::paused && pause_ == r; }
        bool isStalled(StallReason r) const { return kind_ == Kind::stalled && stall_ == r; }
        // The reason of a paused or stalled status.
        std::optional<PauseReason> pauseReason() const;
        std::optional<StallReason> stallReason() const;
        // The case name with its reason, for logs: "paused(byYou)", "stalled(noAudio)",
        // "healthy".
        std::string description() const;

        bool operator==(const Status& other) const;

    private:
        Status(Kind kind, PauseReason pause, StallReason stall)
            : kind_(kind)
            , pause_(pause)
            , stall_(stall) {}
        Kind kind_;
        PauseReason pause_;
        StallReason stall_;
    };

    class Signal {
    public:
        enum class Kind { paused, audioBuffers, listening, speechHeard, wordsChanged, tick };

        static Signal paused(PauseReason r) { return Signal(Kind::paused, r, 0); }
        // `count`: buffers captured since the watch began.
        static Signal audioBuffers(std::int64_t count) {
            return Signal(Kind::audioBuffers, {}, count);
        }
        static Signal listening() { return Signal(Kind::listening, {}, 0); }
        static Signal speechHeard() { return Signal(Kind::speechHeard, {}, 0); }
        static Signal wordsChanged() { return Signal(Kind::wordsChanged, {}, 0); }
        static Signal tick() { return Signal(Kind::tick, {}, 0); }

        Kind kind() const { return kind_; }
        PauseReason pauseReason() const { return reason_; }
        std::int64_t count() const { return count_; }

        bool operator==(const Signal&) const = default;

    private:
        Signal(Kind kind, PauseReason reason, std::int64_t count)
            : kind_(kind)
            , reason_(reason)
            , count_(count) {}
        Kind kind_;
        PauseReason reason_;
        std::int64_t count_;
    };

    class Alert {
    public:
        enum class Kind { stopped, resumed };

        // Capture stopped; `why` says why.
        static Alert stopped(std::string why) { return Alert(Kind::stopped, std::move(why)); }
        static Alert resumed() { return Alert(Kind::resumed, {}); }

        Kind kind() const { return kind_; }
        const std::string& text() const { return text_; }

        bool operator==(const Alert&) const = default;

    private:
        Alert(Kind kind, std::string text)
            : kind_(kind)
            , text_(std::move(text)) {}
        Kind kind_;
        std::string text_;
    };

    // Silence this long while listening is a stall, once audio has arrived.
    static constexpr double kNoAudioSeconds = 5.0;
    // Speech heard this long without the words changing is a stall.
    static constexpr double kNoWordsSeconds = 20.0;

    explicit CaptureHealth(bool liveWords)
        : expectsLiveWords(liveWords) {}

    Status status = Status::healthy();
    // Whether the engine produces words while listening (the online engine does not).
    bool expectsLiveWords;
    // The highest buffer count reported so far.
    std::int64_t bufferCount = 0;
    // When bufferCount last rose.
    std::optional<Date> lastAudioAt;
    // Since when speech has been heard without the words changing.
    std::optional<Date> speechWithoutWordsSince;

    // Applies one signal seen at `now`; returns the alert it raises, if any.
    std::optional<Alert> apply(const Signal& signal, Date now);

    bool operator==(const CaptureHealth&) const = default;
};

} // namespace orlune
