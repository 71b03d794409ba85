#pragma once

#include "Core/Base/Duration.hpp"

namespace orlune {

// The time limit of on-device polishing and of AI titles.
struct RewriteLatencyBudget {
    RewriteLatencyBudget() = delete;

    // 3 s.
    static constexpr Duration aiRewrite = Duration::seconds(3);
};

} // namespace orlune
