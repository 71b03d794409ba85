#pragma once

#include "Core/Async/Stream.hpp"
#include "Core/Records/Dictation.hpp"
#include "OrluneFeatures/KeyboardVoice/KeyboardTakeSession.hpp"

#include <functional>
#include <memory>
#include <variant>

namespace orlune {

// One keyboard take, as the session context makes it.
struct KeyboardVoiceTakeConfiguration {
    using CaptureEvents = Stream<std::monostate>;

    // A take whose capture counts as already ended and whose completion does nothing; the
    // host replaces either when it needs them.
    KeyboardVoiceTakeConfiguration(std::shared_ptr<KeyboardTakeSession> takeSession,
                                   std::shared_ptr<KeyboardTakeAudioReporting> recorder)
        : session(std::move(takeSession))
        , audioRecorder(std::move(recorder)) {
        auto pair = CaptureEvents::make();
        pair.continuation.finish();
        captureFinished = std::make_shared<CaptureEvents>(std::move(pair.stream));
    }

    std::shared_ptr<KeyboardTakeSession> session;
    std::shared_ptr<KeyboardTakeAudioReporting> audioRecorder;
    // Ends once the take's audio capture has ended; the stop sequence drains it. Shared by the
    // copies of the configuration; one consumer at a time.
    std::shared_ptr<CaptureEvents> captureFinished;
    // Called on the main thread with the take's saved dictation.
    std::function<void(const Dictation&)> onCompleted = [](const Dictation&) {};
};

} // namespace orlune
