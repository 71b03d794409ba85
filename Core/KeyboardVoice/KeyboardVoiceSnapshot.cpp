#include "Core/KeyboardVoice/KeyboardVoiceSnapshot.hpp"

#include "Core/Json/JsonObject.hpp"

#include <charconv>
#include <cmath>

namespace orlune {

namespace {

// A level is a 32-bit float; it is written as the shortest decimal that reads back as the same
// float (0.3, not 0.30000001192092896), as other JSON coders write a Float.
Json levelJson(float level) {
    if (!std::isfinite(level)) {
        return static_cast<double>(level);
    }
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, level).ptr;
    double wide = 0;
    std::from_chars(digits, end, wide);
    return wide;
}

} // namespace

Json KeyboardVoiceSnapshot::toJson() const {
    JsonObjectWriter writer;
    writer.put("sessionID", sessionID)
        .put("heartbeatAt", heartbeatAt)
        .put("expiresAt", expiresAt)
        .put("phase", phase)
        .put("acceptingCommands", acceptingCommands)
        .put("processingDisclosure", processingDisclosure)
        .put("request", request);
    Json out = writer.take();
    if (audioLevel) {
        out["audioLevel"] = levelJson(*audioLevel);
    }
    const auto putOptional = [&out](const char* key, const auto& value) {
        if (value) {
            out[key] = orlune::toJson(*value);
        }
    };
    putOptional("message", message);
    putOptional("result", result);
    putOptional("resultExpiresAt", resultExpiresAt);
    putOptional("copiedImage", copiedImage);
    return out;
}

KeyboardVoiceSnapshot KeyboardVoiceSnapshot::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    KeyboardVoiceSnapshot out;
    out.sessionID = reader.required<Uuid>("sessionID");
    out.heartbeatAt = reader.required<Date>("heartbeatAt");
    out.expiresAt = reader.required<Date>("expiresAt");
    out.phase = reader.required<KeyboardVoicePhase>("phase");
    out.acceptingCommands = reader.required<bool>("acceptingCommands");
    out.processingDisclosure = reader.required<std::string>("processingDisclosure");
    out.request = reader.optional<KeyboardVoiceRequest>("request");
    if (const auto level = reader.optional<double>("audioLevel")) {
        out.audioLevel = static_cast<float>(*level);
    }
    out.message = reader.optional<std::string>("message");
    out.result = reader.optional<std::string>("result");
    out.resultExpiresAt = reader.optional<Date>("resultExpiresAt");
    out.copiedImage = reader.optional<bool>("copiedImage");
    return out;
}

} // namespace orlune
