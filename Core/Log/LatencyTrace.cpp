#include "Core/Log/LatencyTrace.hpp"

#include "Core/Log/OrluneLog.hpp"

#include <time.h>

#include <cstdio>
#include <string>

namespace orlune {

void LatencyTrace::mark(std::string_view stage) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const double ms =
        static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "at %.1f ms: ", ms);
    OrluneLog::category("latency").debug(std::string(stamp).append(stage));
}

} // namespace orlune
