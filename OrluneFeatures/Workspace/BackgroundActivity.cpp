#include "OrluneFeatures/Workspace/BackgroundActivity.hpp"

namespace orlune {

BackgroundActivity BackgroundActivity::none() {
    return {[](const std::string&) { return End([] {}); }};
}

BackgroundActivity::End BackgroundActivity::start(const std::string& reason) const {
    if (!begin) {
        return [] {};
    }
    End end = begin(reason);
    if (!end) {
        return [] {};
    }
    return end;
}

} // namespace orlune
