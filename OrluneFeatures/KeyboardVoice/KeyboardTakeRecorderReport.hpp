#pragma once

#include "OrluneFeatures/KeyboardVoice/KeyboardTakeSession.hpp"
#include "OrluneSpeech/Keyboard/KeyboardTakeAudioRecorder.hpp"

#include <memory>

namespace orlune {

// The keyboard take recorder as the controller reads it once a take has returned.
class KeyboardTakeRecorderReport final : public KeyboardTakeAudioReporting {
public:
    explicit KeyboardTakeRecorderReport(std::shared_ptr<KeyboardTakeAudioRecorder> recorder)
        : recorder_(std::move(recorder)) {}
    std::optional<std::string> failureMessage() const override {
        return recorder_->failureMessage();
    }

private:
    std::shared_ptr<KeyboardTakeAudioRecorder> recorder_;
};

} // namespace orlune
