#include "Cleanup/RewriteModels/RewriteModelLaunchPlanner.hpp"

#include "Cleanup/RewriteModels/RewriteModelStatus.hpp"

namespace orlune {

RewriteModelLaunchPlanner::Plan RewriteModelLaunchPlanner::plan(bool deviceSupported,
                                                                ModelCacheHealth health,
                                                                const Context& context,
                                                                bool downloadAllowed) {
    if (!deviceSupported) {
        return {ModelAvailability::Status::unavailable(
                    std::string(RewriteModelStatus::unsupportedReason)),
                Action::none};
    }
    ModelAvailability::Status status = ModelAvailability::Status::ready();
    switch (health) {
    case ModelCacheHealth::healthy:
        break;
    case ModelCacheHealth::absent:
        status = ModelAvailability::Status::notDownloaded();
        break;
    case ModelCacheHealth::partial:
        status =
            ModelAvailability::Status::needsRepair(std::string(RewriteModelStatus::repairReason));
        break;
    }
    const bool wanted =
        context.cleanupModeOnDevice && context.systemModelEnabled && !context.systemModelAvailable;
    Action action = Action::none;
    if (wanted && health == ModelCacheHealth::healthy) {
        action = Action::warmFromHealthyCache;
    } else if (wanted && downloadAllowed) {
        action = Action::downloadIfAllowed;
    }
    return {std::move(status), action};
}

} // namespace orlune
