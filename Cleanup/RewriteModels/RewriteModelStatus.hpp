#pragma once

#include "Core/Engines/ModelAvailability.hpp"

#include <string>
#include <utility>

namespace orlune {

// The on-device rewrite model's availability as the settings show it. A value.
struct RewriteModelStatus {
    ModelAvailability availability;

    explicit RewriteModelStatus(ModelAvailability modelAvailability)
        : availability(std::move(modelAvailability)) {}
    // The status under `modelName`, without a download-size text.
    RewriteModelStatus(std::string modelName, ModelAvailability::Status status)
        : availability{std::move(modelName), std::move(status), std::nullopt} {}

    bool operator==(const RewriteModelStatus&) const = default;
};

} // namespace orlune
