#pragma once

#include <functional>

namespace orlune {

// What the recording hot-key controller drives: quick dictations that start, finish or are
// cancelled from a hot key, with the text delivered into the application in front. Main
// thread.
class HotKeyDictation {
public:
    virtual ~HotKeyDictation() = default;

    // A take's run is held (from its start until it has ended).
    virtual bool isRunning() const = 0;
    // The take is listening, paused, transcribing or finalizing.
    virtual bool isBusy() const = 0;
    // Starts a take; with `autoInsert` its text is delivered where the focus was at the start.
    virtual void start(bool autoInsert) = 0;
    // Asks the running take to finish; false when it cannot (none, or already finishing).
    virtual bool finish() = 0;
    // Abandons the running take: nothing is saved or delivered.
    virtual void cancel() = 0;
    // Called after the automatic delivery of a take has ended, whatever its outcome, and when
    // a take ended without text to deliver.
    virtual void setOnAutomaticInsertionFinished(std::function<void()> callback) = 0;
    // Called when a take started with automatic insertion is cancelled, whoever cancels it.
    // A seam without cancels of its own never calls it.
    virtual void setOnShortcutRunCancelled(std::function<void()> callback) {
        static_cast<void>(callback);
    }
};

} // namespace orlune
