/*
 * Converts keyboard commands to and from JSON and tells from a snapshot whether a posted command
 * has taken effect. The position of a case in the Action variant ties everything together: it
 * picks the key when writing and the branch when reading. Each case carries its own payload shape.
 */
#include "Core/KeyboardVoice/KeyboardVoiceCommand.hpp"

#include "Core/Json/JsonCase.hpp"
#include "Core/Json/JsonObject.hpp"

#include <array>
#include <string_view>

namespace orlune {

namespace {

// Indexed by action.index() when writing and by the switch in actionFromJson when reading, so the
// order must match Action's alternatives. Finish, for example, has index 2, is written as "finish"
// and read back by case 2.
constexpr std::array<std::string_view, 5> kCaseNames{"start", "transform", "finish", "cancel",
                                                     "endSession"};

// Joins several lambdas into one visitor. std::visit needs a match for every alternative, so a
// case added to Action without a lambda here does not compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

bool showsRequest(const KeyboardVoiceSnapshot& snapshot, const Uuid& id) {
    return snapshot.request && snapshot.request->id == id;
}

} // namespace

bool KeyboardVoiceCommand::isSettled(const KeyboardVoiceSnapshot& snapshot) const {
    if (sessionID != snapshot.sessionID) {
        return false;
    }
    // Start and transform are settled once their request is shown, cancel once it is gone,
    // endSession once commands are no longer accepted.
    return std::visit(Overloaded{
                          [&](const Start& s) { return showsRequest(snapshot, s.request.id); },
                          [&](const Transform& t) { return showsRequest(snapshot, t.request.id); },
                          [&](const Finish& f) {
                              // Finish leaves the request in place, so the phase has to show the
                              // change: takeCommand moves it from recording to transcribing.
                              return showsRequest(snapshot, f.requestID) &&
                                     snapshot.phase != KeyboardVoicePhase::recording;
                          },
                          [&](const Cancel& c) { return !showsRequest(snapshot, c.requestID); },
                          [&](const EndSession&) { return !snapshot.acceptingCommands; },
                      },
                      action);
}

Json KeyboardVoiceCommand::actionToJson(const Action& action) {
    Json payload = Json::object();
    std::visit(Overloaded{
                   [&](const Start& s) { payload["_0"] = s.request.toJson(); },
                   [&](const Transform& t) { payload["_0"] = t.request.toJson(); },
                   [&](const Finish& f) { payload["requestID"] = orlune::toJson(f.requestID); },
                   [&](const Cancel& c) { payload["requestID"] = orlune::toJson(c.requestID); },
                   [](const EndSession&) {},
               },
               action);
    Json out = Json::object();
    out[std::string(kCaseNames[action.index()])] = std::move(payload);
    return out;
}

KeyboardVoiceCommand::Action KeyboardVoiceCommand::actionFromJson(const Json& json) {
    const auto [found, payload] = readJsonCase(json, kCaseNames);
    switch (found) {
    case 0:
        return Start{payload.required<KeyboardVoiceRequest>("_0")};
    case 1:
        return Transform{payload.required<KeyboardTransformRequest>("_0")};
    case 2:
        return Finish{payload.required<Uuid>("requestID")};
    case 3:
        return Cancel{payload.required<Uuid>("requestID")};
    default:
        return EndSession{};
    }
}

Json KeyboardVoiceCommand::toJson() const {
    Json out = JsonObjectWriter().put("id", id).put("sessionID", sessionID).take();
    out["action"] = actionToJson(action);
    return out;
}

KeyboardVoiceCommand KeyboardVoiceCommand::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    // Must come before the value() call below, so that a missing action is reported as a decoding
    // error.
    if (!reader.contains("action")) {
        throw JsonDecodingError("No value associated with key \"action\".");
    }
    return KeyboardVoiceCommand{reader.required<Uuid>("id"), reader.required<Uuid>("sessionID"),
                                actionFromJson(json.find("action").value())};
}

} // namespace orlune
