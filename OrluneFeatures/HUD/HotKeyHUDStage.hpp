#pragma once

#include "OrluneFeatures/HUD/AutomaticInsertionOutcome.hpp"
#include "OrluneFeatures/Session/RecordingFailurePresentation.hpp"
#include "OrluneFeatures/Session/RecordingPhase.hpp"

#include <optional>
#include <string>

namespace orlune {

// The stage the hot-key HUD shows for a take, with its headline. A plain value: equal when the
// same case and, for `failed`, equal title and message.
class HotKeyHUDStage {
public:
    enum class Kind {
        failed,
        idle,
        listening,
        recordingAudio, // listening with the online engine, which shows no live words
        paused,
        transcribing,
        polishing,
        inserting,
        inserted,
        pasteSent,
        copied,
        needsAccessibility,
        empty,
    };

    // A stage without payload; `kind` must not be `failed`.
    explicit HotKeyHUDStage(Kind kind)
        : kind_(kind) {}
    static HotKeyHUDStage failed(std::string title, std::string message);

    // The stage of a take: a failure presentation wins whatever the phase; otherwise by phase,
    // and by the delivery outcome once the take is done.
    static HotKeyHUDStage forTake(const RecordingPhase& phase, AutomaticInsertionOutcome outcome,
                                  const std::optional<RecordingFailurePresentation>& failure,
                                  bool usesOnlineSpeech);

    Kind kind() const { return kind_; }
    // The failure's texts; empty for other stages.
    const std::string& failureTitle() const { return title_; }
    const std::string& failureMessage() const { return message_; }

    // The headline, naming the target application when its name is given (an empty name is
    // still a name). Only a confirmed delivery names it as done: a sent paste says "Paste sent".
    std::string title(const std::optional<std::string>& targetName) const;

    // listening, recordingAudio, paused.
    bool isCapturing() const;
    // transcribing, polishing, inserting.
    bool isProcessing() const;
    // inserted, pasteSent, copied, needsAccessibility.
    bool isDelivered() const;
    // empty, failed.
    bool isFailure() const;

    // "m:ss" of a running take: whole seconds truncated toward zero, negative counted as 0.
    // Defined for finite values in the range of a 64-bit integer.
    static std::string elapsedText(double seconds);

    bool operator==(const HotKeyHUDStage&) const = default;

private:
    HotKeyHUDStage(std::string title, std::string message)
        : kind_(Kind::failed)
        , title_(std::move(title))
        , message_(std::move(message)) {}

    Kind kind_;
    std::string title_;
    std::string message_;
};

} // namespace orlune
