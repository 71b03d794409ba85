#include "OrluneFeatures/Health/CaptureHealth.hpp"

namespace orlune {

namespace {

const char* caseName(CaptureHealth::PauseReason reason) {
    using R = CaptureHealth::PauseReason;
    switch (reason) {
    case R::interruption:
        return "interruption";
    case R::microphoneDisconnected:
        return "microphoneDisconnected";
    case R::mediaServicesReset:
        return "mediaServicesReset";
    case R::byYou:
        return "byYou";
    }
    return "";
}

const char* caseName(CaptureHealth::StallReason reason) {
    return reason == CaptureHealth::StallReason::noAudio ? "noAudio" : "noWords";
}

} // namespace

std::string CaptureHealth::label(PauseReason reason) {
    switch (reason) {
    case PauseReason::interruption:
        return "Paused by a call or another app";
    case PauseReason::microphoneDisconnected:
        return "Microphone disconnected";
    case PauseReason::mediaServicesReset:
        return "The audio system restarted";
    case PauseReason::byYou:
        return "Paused";
    }
    return {};
}

std::string CaptureHealth::label(StallReason reason) {
    return reason == StallReason::noAudio ? "No audio for 5 s" : "No words for 20 s";
}

std::optional<CaptureHealth::PauseReason> CaptureHealth::Status::pauseReason() const {
    return kind_ == Kind::paused ? std::optional(pause_) : std::nullopt;
}

std::optional<CaptureHealth::StallReason> CaptureHealth::Status::stallReason() const {
    return kind_ == Kind::stalled ? std::optional(stall_) : std::nullopt;
}

std::string CaptureHealth::Status::description() const {
    switch (kind_) {
    case Kind::paused:
        return std::string("paused(") + caseName(pause_) + ")";
    case Kind::stalled:
        return std::string("stalled(") + caseName(stall_) + ")";
    case Kind::healthy:
        return "healthy";
    }
    return {};
}

bool CaptureHealth::Status::operator==(const Status& other) const {
    if (kind_ != other.kind_) {
        return false;
    }
    switch (kind_) {
    case Kind::paused:
        return pause_ == other.pause_;
    case Kind::stalled:
        return stall_ == other.stall_;
    case Kind::healthy:
        return true;
    }
    return true;
}

std::optional<CaptureHealth::Alert> CaptureHealth::apply(const Signal& signal, Date now) {
    switch (signal.kind()) {
    case Signal::Kind::paused: {
        const PauseReason reason = signal.pauseReason();
        if (status.isPaused(reason)) {
            return std::nullopt;
        }
        const bool wasPausedByYou = status.isPaused(PauseReason::byYou);
        status = Status::paused(reason);
        if (reason == PauseReason::byYou || wasPausedByYou) {
            return std::nullopt;
        }
        return Alert::stopped(label(reason));
    }
    case Signal::Kind::audioBuffers:
        if (signal.count() <= bufferCount) {
            return std::nullopt;
        }
        bufferCount = signal.count();
        lastAudioAt = now;
        if (status.isStalled(StallReason::noAudio)) {
            status = Status::healthy();
            return Alert::resumed();
        }
        return std::nullopt;
    case Signal::Kind::listening: {
        if (lastAudioAt) {
            // Time spent paused is not silence.
            lastAudioAt = now;
        }
        speechWithoutWordsSince.reset();
        if (status.kind() == Status::Kind::healthy) {
            return std::nullopt;
        }
        const bool wasPausedByYou = status.isPaused(PauseReason::byYou);
        status = Status::healthy();
        if (wasPausedByYou) {
            return std::nullopt;
        }
        return Alert::resumed();
    }
    case Signal::Kind::speechHeard:
        if (!speechWithoutWordsSince) {
            speechWithoutWordsSince = now;
        }
        return std::nullopt;
    case Signal::Kind::wordsChanged:
        speechWithoutWordsSince.reset();
        if (status.isStalled(StallReason::noWords)) {
            status = Status::healthy();
            return Alert::resumed();
        }
        return std::nullopt;
    case Signal::Kind::tick:
        if (status.kind() != Status::Kind::healthy) {
            return std::nullopt;
        }
        if (lastAudioAt && now.secondsSince(*lastAudioAt) >= kNoAudioSeconds) {
            status = Status::stalled(StallReason::noAudio);
            return Alert::stopped(label(StallReason::noAudio));
        }
        if (expectsLiveWords && speechWithoutWordsSince &&
            now.secondsSince(*speechWithoutWordsSince) >= kNoWordsSeconds) {
            status = Status::stalled(StallReason::noWords);
            return Alert::stopped(label(StallReason::noWords));
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace orlune
