#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/RawEnum.hpp"
#include "Core/Json/Json.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceSnapshot.hpp"
#include "Core/Transforms/TextTransform.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlune {

// The content of the ambient voice status: where a capture stands, one line of guidance, a
// deadline or start time, and which buttons the surface offers.
struct AmbientVoiceStatus {
    enum class Phase { ready, recording, transcribing, polishing, copied, failed, paused, stalled };
    // A button of the surface; the list of all cases is in this order.
    enum class Control { record, finish, slackDM, linkedInPost, end, pause, resume };

    Phase phase = Phase::ready;
    // When the current state runs out; for a status made from a start time, that time.
    Date endsAt;
    std::string line;
    // Whether the surface offers buttons at all.
    bool acceptsTakes = false;
    // Whether the reshape buttons are offered after a copied result.
    bool canReshape = false;
    // Start of a capture shown as running time; only from fromStart.
    std::optional<Date> startedAt;

    bool operator==(const AmbientVoiceStatus&) const = default;

    // A status for a capture running since `startedAt`: endsAt and startedAt are that date,
    // buttons for recording, paused and stalled, no reshape.
    static AmbientVoiceStatus fromStart(Phase phase, Date startedAt, std::string line);
    // The status of a keyboard session, or none (nothing to show).
    static std::optional<AmbientVoiceStatus>
    fromSession(const std::optional<KeyboardVoiceSnapshot>& snapshot, bool isStarting,
                bool isStopping, bool hasReshapeSource, Date startedAt);
    // The phase a keyboard snapshot maps to.
    static Phase phaseOf(const KeyboardVoiceSnapshot& snapshot);

    // The buttons to show, in order.
    std::vector<Control> controls() const;

    static std::string_view title(Phase phase);
    static std::string_view symbolName(Phase phase);
    static std::string_view title(Control control);
    static std::string_view symbolName(Control control);
    // The reshape a button asks for; none for the other buttons.
    static std::optional<TextTransform> transform(Control control);

    Json toJson() const;
    static AmbientVoiceStatus fromJson(const Json& json);
};

template <>
struct EnumTable<AmbientVoiceStatus::Phase> {
    using P = AmbientVoiceStatus::Phase;
    static constexpr std::array cases{std::pair{P::ready, std::string_view("ready")},
                                      std::pair{P::recording, std::string_view("recording")},
                                      std::pair{P::transcribing, std::string_view("transcribing")},
                                      std::pair{P::polishing, std::string_view("polishing")},
                                      std::pair{P::copied, std::string_view("copied")},
                                      std::pair{P::failed, std::string_view("failed")},
                                      std::pair{P::paused, std::string_view("paused")},
                                      std::pair{P::stalled, std::string_view("stalled")}};
};

template <>
struct EnumTable<AmbientVoiceStatus::Control> {
    using C = AmbientVoiceStatus::Control;
    static constexpr std::array cases{std::pair{C::record, std::string_view("record")},
                                      std::pair{C::finish, std::string_view("finish")},
                                      std::pair{C::slackDM, std::string_view("slackDM")},
                                      std::pair{C::linkedInPost, std::string_view("linkedInPost")},
                                      std::pair{C::end, std::string_view("end")},
                                      std::pair{C::pause, std::string_view("pause")},
                                      std::pair{C::resume, std::string_view("resume")}};
};

} // namespace orlune

template <>
struct std::hash<orlune::AmbientVoiceStatus> {
    std::size_t operator()(const orlune::AmbientVoiceStatus& status) const noexcept;
};
