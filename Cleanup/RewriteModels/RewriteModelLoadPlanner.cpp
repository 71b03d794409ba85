#include "Cleanup/RewriteModels/RewriteModelLoadPlanner.hpp"

namespace orlune {

const char* RewriteModelLoadPlanner::Failure::what() const noexcept {
    return "The saved model needs a download or repair. Open Settings to continue.";
}

RewriteModelLoadPlanner::Plan RewriteModelLoadPlanner::plan(ModelCacheHealth health) {
    if (health == ModelCacheHealth::healthy) {
        return {Source::localCache, false};
    }
    return {Source::remoteRepository, true};
}

} // namespace orlune
