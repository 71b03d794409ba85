#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"
#include "Core/KeyboardVoice/KeyboardTransformRequest.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceRequest.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceSnapshot.hpp"

#include <variant>

namespace orlune {

// One command the keyboard posts into the shared envelope. JSON keys "id", "sessionID" and
// "action"; the action is an object with exactly one case key.
struct KeyboardVoiceCommand {
    // {"start": {"_0": request}}
    struct Start {
        KeyboardVoiceRequest request;
        bool operator==(const Start&) const = default;
    };
    // {"transform": {"_0": transform request}}
    struct Transform {
        KeyboardTransformRequest request;
        bool operator==(const Transform&) const = default;
    };
    // {"finish": {"requestID": id}}
    struct Finish {
        Uuid requestID;
        bool operator==(const Finish&) const = default;
    };
    // {"cancel": {"requestID": id}}
    struct Cancel {
        Uuid requestID;
        bool operator==(const Cancel&) const = default;
    };
    // {"endSession": {}}
    struct EndSession {
        bool operator==(const EndSession&) const = default;
    };
    // Cases in declaration order.
    using Action = std::variant<Start, Transform, Finish, Cancel, EndSession>;

    Uuid id;
    // Must equal the snapshot's sessionID.
    Uuid sessionID;
    Action action;

    bool operator==(const KeyboardVoiceCommand&) const = default;

    // Whether `snapshot` shows this command as taken up by the host (for the keyboard side).
    bool isSettled(const KeyboardVoiceSnapshot& snapshot) const;

    Json toJson() const;
    // Throws JsonDecodingError, "Invalid number of keys found, expected one." when the action
    // does not hold exactly one case key.
    static KeyboardVoiceCommand fromJson(const Json& json);

    static Json actionToJson(const Action& action);
    static Action actionFromJson(const Json& json);
};

} // namespace orlune
