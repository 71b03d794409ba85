#include "OrluneFeatures/Health/CaptureHealthMonitor.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Audio/LiveAudioLevel.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace orlune {

namespace {

// A level at least this loud counts as speech.
constexpr float kSpeechLevel = 0.05F;
// When, after the watch began, the host is asked for permission to alert.
constexpr double kPermissionAfterSeconds = 15.0;

} // namespace

CaptureHealthMonitor::CaptureHealthMonitor(Parts parts)
    : parts_(std::move(parts))
    , systemPauseReason_([] { return CaptureHealth::PauseReason::interruption; }) {
    if (!parts_.alerting || parts_.levels == nullptr || !parts_.clock || !parts_.isEnabled ||
        parts_.mainExecutor == nullptr) {
        throw std::invalid_argument("a capture health monitor needs every part");
    }
}

CaptureHealthMonitor::~CaptureHealthMonitor() {
    if (loop_) {
        loop_->cancel();
    }
}

void CaptureHealthMonitor::watch(const std::shared_ptr<DictationSession>& session) {
    session_ = session;
    health_ = CaptureHealth(!session->usesOnlineSpeech());
    status_.set(CaptureHealth::Status::healthy());
    lastPhase_.reset();
    lastTranscript_.clear();
    baseline_ = parts_.levels->ingestedCount();
    lastBuffers_ = baseline_;
    watchedAt_ = parts_.clock();
    if (loop_) {
        loop_->cancel();
        loop_.reset();
    }
    if (parts_.automaticallyTick) {
        loop_ = spawn(*parts_.mainExecutor, runLoop(weak_from_this()));
    }
}

void CaptureHealthMonitor::stop() {
    if (loop_) {
        loop_->cancel();
        loop_.reset();
    }
    session_.reset();
    status_.set(CaptureHealth::Status::healthy());
}

void CaptureHealthMonitor::tick() {
    const std::shared_ptr<DictationSession> session = session_.lock();
    if (!session) {
        stop();
        return;
    }
    const Date now = parts_.clock();
    const RecordingPhase phase = session->state().phase;
    using Kind = RecordingPhase::Kind;
    switch (phase.kind()) {
    case Kind::transcribing:
    case Kind::finalizing:
        break;
    case Kind::paused:
        if (!lastPhase_ || !lastPhase_->is(Kind::paused)) {
            const CaptureHealth::PauseReason reason =
                session->isPausedByYou() ? CaptureHealth::PauseReason::byYou : systemPauseReason_();
            apply(CaptureHealth::Signal::paused(reason), now);
        }
        break;
    case Kind::listening:
        if (!lastPhase_ || !lastPhase_->is(Kind::listening)) {
            apply(CaptureHealth::Signal::listening(), now);
        }
        observeListening(*session, now);
        break;
    case Kind::idle:
    case Kind::done:
    case Kind::failed:
        if (lastPhase_) {
            stop();
        }
        break;
    }
    lastPhase_ = phase;
}

void CaptureHealthMonitor::observeListening(const DictationSession& session, Date now) {
    const std::uint64_t count = parts_.levels->ingestedCount();
    apply(CaptureHealth::Signal::audioBuffers(static_cast<std::int64_t>(count - baseline_)), now);
    if (count > lastBuffers_) {
        const std::vector<float> recent = parts_.levels->snapshot();
        if (std::any_of(recent.begin(), recent.end(),
                        [](float level) { return level >= kSpeechLevel; })) {
            apply(CaptureHealth::Signal::speechHeard(), now);
        }
    }
    lastBuffers_ = count;
    if (session.state().liveTranscript != lastTranscript_) {
        lastTranscript_ = session.state().liveTranscript;
        apply(CaptureHealth::Signal::wordsChanged(), now);
    }
    apply(CaptureHealth::Signal::tick(), now);
    if (!askedForPermission_ && parts_.isEnabled() && watchedAt_ &&
        now.secondsSince(*watchedAt_) >= kPermissionAfterSeconds) {
        askedForPermission_ = true;
        parts_.alerting->requestPermission();
    }
}

void CaptureHealthMonitor::apply(const CaptureHealth::Signal& signal, Date now) {
    const std::optional<CaptureHealth::Alert> alert = health_.apply(signal, now);
    status_.set(health_.status);
    if (!alert) {
        return;
    }
    OrluneLog::dictation().notice("capture health: " + health_.status.description());
    if (parts_.isEnabled()) {
        parts_.alerting->present(*alert);
    }
}

Task<void> CaptureHealthMonitor::runLoop(std::weak_ptr<CaptureHealthMonitor> monitor) {
    while (!isCancelled()) {
        if (const std::shared_ptr<CaptureHealthMonitor> self = monitor.lock()) {
            self->tick();
        } else {
            co_return;
        }
        try {
            co_await sleepFor(std::chrono::seconds(1));
        } catch (const Cancelled&) {
            // The loop ends at the check above.
        }
    }
}

} // namespace orlune
