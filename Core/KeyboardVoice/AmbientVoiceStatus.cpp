#include "Core/KeyboardVoice/AmbientVoiceStatus.hpp"

#include "Core/Json/JsonObject.hpp"

namespace orlune {

namespace {

using Phase = AmbientVoiceStatus::Phase;
using Control = AmbientVoiceStatus::Control;

struct PhaseText {
    std::string_view title;
    std::string_view symbol;
    std::string_view line;
};

// In the order of Phase; paused and stalled have no session line.
constexpr std::array<PhaseText, 8> kPhases{{
    {"Ready", "mic", "Tap Record, speak, then Finish"},
    {"Recording", "waveform", "Listening - tap Finish when done"},
    {"Transcribing", "text.bubble", "Transcribing your words"},
    {"Polishing", "sparkles", "Polishing your words"},
    {"Copied", "doc.on.clipboard", "Copied - paste anywhere"},
    {"Couldn't finish", "exclamationmark.triangle", "Couldn't finish - open Orlune for details"},
    {"Paused", "pause.circle", ""},
    {"Not hearing you", "mic.slash", ""},
}};

struct ControlText {
    std::string_view title;
    std::string_view symbol;
};

constexpr std::array<ControlText, 7> kControls{{
    {"Record", "mic.fill"},
    {"Finish", "stop.fill"},
    {"Slack DM", "bubble.left.and.text.bubble.right"},
    {"LinkedIn", "person.crop.rectangle"},
    {"End", "xmark"},
    {"Pause", "pause.fill"},
    {"Resume", "play.fill"},
}};

constexpr double kStartingWindowSeconds = 300;

} // namespace

AmbientVoiceStatus AmbientVoiceStatus::fromStart(Phase phase, Date startedAt, std::string line) {
    AmbientVoiceStatus status;
    status.phase = phase;
    status.endsAt = startedAt;
    status.line = std::move(line);
    status.acceptsTakes =
        phase == Phase::recording || phase == Phase::paused || phase == Phase::stalled;
    status.canReshape = false;
    status.startedAt = startedAt;
    return status;
}

Phase AmbientVoiceStatus::phaseOf(const KeyboardVoiceSnapshot& snapshot) {
    switch (snapshot.phase) {
    case KeyboardVoicePhase::recording:
        return Phase::recording;
    case KeyboardVoicePhase::transcribing:
        return Phase::transcribing;
    case KeyboardVoicePhase::polishing:
        return Phase::polishing;
    case KeyboardVoicePhase::failed:
        return Phase::failed;
    case KeyboardVoicePhase::completed:
        return snapshot.request && snapshot.request->delivery ? Phase::copied : Phase::ready;
    case KeyboardVoicePhase::ready:
    case KeyboardVoicePhase::closed:
        break;
    }
    return Phase::ready;
}

std::optional<AmbientVoiceStatus>
AmbientVoiceStatus::fromSession(const std::optional<KeyboardVoiceSnapshot>& snapshot,
                                bool isStarting, bool isStopping, bool hasReshapeSource,
                                Date startedAt) {
    if (!snapshot) {
        if (!isStarting || isStopping) {
            return std::nullopt;
        }
        AmbientVoiceStatus status;
        status.phase = Phase::ready;
        status.endsAt = startedAt.adding(kStartingWindowSeconds);
        status.line = "Starting microphone";
        return status;
    }
    if (snapshot->phase == KeyboardVoicePhase::closed) {
        return std::nullopt;
    }
    const bool accepting = snapshot->acceptingCommands && !isStopping;
    const bool inFlight = snapshot->phase == KeyboardVoicePhase::recording ||
                          snapshot->phase == KeyboardVoicePhase::transcribing ||
                          snapshot->phase == KeyboardVoicePhase::polishing;
    if (!accepting && !inFlight) {
        return std::nullopt;
    }
    AmbientVoiceStatus status;
    status.phase = phaseOf(*snapshot);
    status.endsAt = snapshot->expiresAt;
    status.line = std::string(kPhases[static_cast<std::size_t>(status.phase)].line);
    status.acceptsTakes = accepting;
    status.canReshape = accepting && status.phase == Phase::copied && hasReshapeSource;
    return status;
}

std::vector<Control> AmbientVoiceStatus::controls() const {
    if (!acceptsTakes) {
        return {};
    }
    if (startedAt) {
        if (phase == Phase::recording) {
            return {Control::pause, Control::finish};
        }
        return {Control::resume, Control::finish};
    }
    switch (phase) {
    case Phase::ready:
    case Phase::failed:
        return {Control::record, Control::end};
    case Phase::recording:
        return {Control::finish, Control::end};
    case Phase::copied:
        if (canReshape) {
            return {Control::record, Control::slackDM, Control::linkedInPost, Control::end};
        }
        return {Control::record, Control::end};
    case Phase::transcribing:
    case Phase::polishing:
    case Phase::paused:
    case Phase::stalled:
        break;
    }
    return {Control::end};
}

std::string_view AmbientVoiceStatus::title(Phase phase) {
    return kPhases[static_cast<std::size_t>(phase)].title;
}

std::string_view AmbientVoiceStatus::symbolName(Phase phase) {
    return kPhases[static_cast<std::size_t>(phase)].symbol;
}

std::string_view AmbientVoiceStatus::title(Control control) {
    return kControls[static_cast<std::size_t>(control)].title;
}

std::string_view AmbientVoiceStatus::symbolName(Control control) {
    return kControls[static_cast<std::size_t>(control)].symbol;
}

std::optional<TextTransform> AmbientVoiceStatus::transform(Control control) {
    if (control == Control::slackDM) {
        return TextTransform::slackMessage();
    }
    if (control == Control::linkedInPost) {
        return TextTransform::linkedInPost();
    }
    return std::nullopt;
}

Json AmbientVoiceStatus::toJson() const {
    return JsonObjectWriter()
        .put("phase", phase)
        .put("endsAt", endsAt)
        .put("line", line)
        .put("acceptsTakes", acceptsTakes)
        .put("canReshape", canReshape)
        .put("startedAt", startedAt)
        .take();
}

AmbientVoiceStatus AmbientVoiceStatus::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    AmbientVoiceStatus status;
    status.phase = reader.required<Phase>("phase");
    status.endsAt = reader.required<Date>("endsAt");
    status.line = reader.required<std::string>("line");
    status.acceptsTakes = reader.required<bool>("acceptsTakes");
    status.canReshape = reader.required<bool>("canReshape");
    status.startedAt = reader.optional<Date>("startedAt");
    return status;
}

} // namespace orlune

std::size_t std::hash<orlune::AmbientVoiceStatus>::operator()(
    const orlune::AmbientVoiceStatus& status) const noexcept {
    std::size_t h = static_cast<std::size_t>(status.phase);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<orlune::Date>{}(status.endsAt));
    mix(std::hash<std::string>{}(status.line));
    mix(static_cast<std::size_t>(status.acceptsTakes) * 2 + status.canReshape);
    mix(status.startedAt ? std::hash<orlune::Date>{}(*status.startedAt) : 0);
    return h;
}
