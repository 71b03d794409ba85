#include "OrluneFeatures/Settings/UnattendedDownloadPolicy.hpp"

namespace orlune {

UnattendedDownloadPolicy::Decision UnattendedDownloadPolicy::decide(const Conditions& conditions) {
    if (conditions.handheld) {
        return Decision::wait(WaitReason::handheld);
    }
    if (conditions.networkIsExpensive) {
        return Decision::wait(WaitReason::metered);
    }
    return Decision::start();
}

} // namespace orlune
