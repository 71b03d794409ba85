/*
 * Adapts a shared dictation session to the interface the keyboard controller drives. Calls are
 * forwarded directly, and the phase and cleanup summary are read from the session's state at the
 * moment of asking, so nothing is cached here.
 */
#pragma once

#include "OrluneFeatures/KeyboardVoice/KeyboardTakeSession.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"

#include <memory>

namespace orlune {

// A keyboard take run by the application's dictation session.
class DictationTakeSession final : public KeyboardTakeSession {
public:
    // The session must not be null, since the forwarding methods dereference it without a check.
    explicit DictationTakeSession(std::shared_ptr<DictationSession> session)
        : session_(std::move(session)) {}

    Task<Dictation> start() override { return session_->start(); }
    void finish() override { session_->finish(); }
    std::optional<Dictation> lastDictation() const override { return session_->lastDictation(); }
    RecordingPhase phase() const override { return session_->state().phase; }
    std::string cleanupSummary() const override { return session_->state().cleanupSummary; }
    void beginTranscriberRun() override { session_->transcriber()->beginRun(); }

    const std::shared_ptr<DictationSession>& session() const { return session_; }

private:
    // Shared ownership keeps the session alive for as long as this adapter exists.
    std::shared_ptr<DictationSession> session_;
};

} // namespace orlune
