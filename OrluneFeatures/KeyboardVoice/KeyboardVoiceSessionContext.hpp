#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Transforms/GeneratedImage.hpp"
#include "OrluneFeatures/KeyboardVoice/KeyboardVoiceTakeConfiguration.hpp"
#include "OrluneFeatures/Reshape/Transforming.hpp"

#include <functional>
#include <memory>
#include <string>

namespace orlune {

// The microphone of the keyboard session as the controller sees it.
struct KeyboardVoiceMicrophone {
    // Starts the microphone; may fail.
    std::function<Task<void>()> start;
    // Stops it; does not fail.
    std::function<Task<void>()> stop;
    // The present input level, without waiting.
    std::function<float()> inputLevel;
};

// Everything the controller needs from the application for one engaged session.
struct KeyboardVoiceSessionContext {
    KeyboardVoiceMicrophone microphone;
    // Asks for what recording needs; a failure ends the session start.
    std::function<Task<void>()> requestPermission;
    // Builds the dictation session and recorder of one take; may throw.
    std::function<KeyboardVoiceTakeConfiguration()> makeTake;
    // Published while the session accepts commands: non-blank, at most 8192 UTF-8 bytes.
    std::function<std::string()> processingDisclosure;
    std::shared_ptr<Transforming> transformer;
    // Main thread: copy to the clipboard.
    std::function<void(const GeneratedImage&)> copyImage;
    std::function<void(const std::string&)> copyText;
};

} // namespace orlune
