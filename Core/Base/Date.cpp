#include "Core/Base/Date.hpp"

#include <ctime>

namespace orlune {

Date Date::now() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return fromSecondsSince1970(static_cast<double>(ts.tv_sec) +
                                static_cast<double>(ts.tv_nsec) / 1e9);
}

} // namespace orlune
