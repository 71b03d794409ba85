#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Records/Dictation.hpp"
#include "OrluneFeatures/Session/RecordingPhase.hpp"

#include <optional>
#include <string>

namespace orlune {

// What the keyboard controller uses of the dictation session that runs one keyboard take (a
// DictationSession in the application, DictationTakeSession; a scripted one in tests). Main
// thread.
class KeyboardTakeSession {
public:
    virtual ~KeyboardTakeSession() = default;
    // Runs one take and returns its saved dictation; throws Cancelled when cancelled or when the
    // session was not idle.
    virtual Task<Dictation> start() = 0;
    // Asks the running take to end; safe when none runs.
    virtual void finish() = 0;
    // The dictation the last take saved.
    virtual std::optional<Dictation> lastDictation() const = 0;
    virtual RecordingPhase phase() const = 0;
    // Empty when the cleanup has nothing to report.
    virtual std::string cleanupSummary() const = 0;
    // Tells the session's transcriber that a run begins.
    virtual void beginTranscriberRun() = 0;
};

// The take's audio recorder as the controller sees it.
class KeyboardTakeAudioReporting {
public:
    virtual ~KeyboardTakeAudioReporting() = default;
    // Why saving the take's audio went wrong, if it did.
    virtual std::optional<std::string> failureMessage() const = 0;
};

} // namespace orlune
