#include "Cleanup/RewriteModels/RewriteModelStatus.hpp"

namespace orlune {

ModelAvailability::Status RewriteModelStatus::map(const RewriteModelState& state, bool supported,
                                                  ModelCacheHealth health) {
    using Status = ModelAvailability::Status;
    if (!supported) {
        return Status::unavailable(std::string(unsupportedReason));
    }
    switch (state.kind()) {
    case RewriteModelState::Kind::downloading:
        return Status::downloading(state.progress());
    case RewriteModelState::Kind::failed:
        return Status::failed(state.failureMessage());
    case RewriteModelState::Kind::loading:
        return Status::loading();
    case RewriteModelState::Kind::ready:
        return Status::ready();
    case RewriteModelState::Kind::idle:
        break;
    }
    switch (health) {
    case ModelCacheHealth::healthy:
        return Status::ready();
    case ModelCacheHealth::absent:
        return Status::notDownloaded();
    case ModelCacheHealth::partial:
        return Status::needsRepair(std::string(repairReason));
    }
    return Status::notDownloaded();
}

} // namespace orlune
