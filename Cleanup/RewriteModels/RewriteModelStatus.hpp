#pragma once

#include "Cleanup/ModelCache/ModelCacheHealth.hpp"
#include "Cleanup/RewriteModels/RewriteModelState.hpp"
#include "Core/Engines/ModelAvailability.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orlune {

// The on-device rewrite model's availability as the settings show it, and how a manager's state
// becomes that availability. A value; any thread.
struct RewriteModelStatus {
    // The reason of `needsRepair`, shared with the launch planner.
    static constexpr std::string_view repairReason =
        "Some files are missing \u2014 tap to re-download.";
    // The reason of `unavailable` when this machine cannot run the model, shared with the launch
    // planner.
    static constexpr std::string_view unsupportedReason =
        "needs an on-device language-model runtime";

    ModelAvailability availability;

    explicit RewriteModelStatus(ModelAvailability modelAvailability)
        : availability(std::move(modelAvailability)) {}
    // The status under `modelName`, without a download-size text.
    RewriteModelStatus(std::string modelName, ModelAvailability::Status status)
        : availability{std::move(modelName), std::move(status), std::nullopt} {}

    const std::string& modelName() const { return availability.name; }
    const ModelAvailability::Status& status() const { return availability.status; }
    bool isReady() const { return availability.isReady(); }
    // The known download progress held to 0...1; none otherwise.
    std::optional<double> downloadFraction() const { return availability.progress(); }
    // "Ready", "Downloading… 42%", "Needs repair", ...
    std::string statusText() const { return availability.statusLabel(); }
    // "42%" while downloading with a known progress; none otherwise.
    std::optional<std::string> downloadPercentText() const { return availability.progressText(); }
    // The reason of `failed`, `needsRepair` and `unavailable`; none otherwise.
    std::optional<std::string> detailReason() const { return availability.reason(); }

    // The settings' status for a manager in `state`: unavailable without support; otherwise the
    // state's own status, except that an idle manager shows its folder (a healthy folder is
    // ready: it is loaded on first use).
    static ModelAvailability::Status map(const RewriteModelState& state, bool supported,
                                         ModelCacheHealth health);

    bool operator==(const RewriteModelStatus&) const = default;
};

} // namespace orlune
