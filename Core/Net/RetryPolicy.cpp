#include "Core/Net/RetryPolicy.hpp"

#include <algorithm>
#include <cmath>

namespace orlune {

RetryPolicy::RetryPolicy(int attempts, Duration base, double factor, Duration cap)
    : maxAttempts(std::max(attempts, 1))
    , baseDelay(base)
    , multiplier(std::isnan(factor) ? 1.0 : std::max(factor, 1.0))
    , maxDelay(cap) {}

RetryPolicy RetryPolicy::onlinePolishing() {
    return RetryPolicy(3, Duration::milliseconds(300), 2.0, Duration::seconds(2));
}

RetryPolicy RetryPolicy::modelProvisioning() {
    return RetryPolicy(4, Duration::seconds(2), 2.0, Duration::seconds(30));
}

Duration RetryPolicy::retryDelay(int attempt) const {
    if (attempt < 2) {
        return Duration();
    }
    const double cap = maxDelay.toSeconds();
    const double seconds = baseDelay.toSeconds() * std::pow(multiplier, attempt - 2);
    // At or over the cap, or not finite: the cap itself, exactly.
    if (!(seconds < cap) || !std::isfinite(seconds)) {
        return maxDelay;
    }
    return Duration::fromSeconds(seconds);
}

bool RetryPolicy::shouldRetry(int attempt, bool isTransient) const {
    return isTransient && attempt < maxAttempts;
}

} // namespace orlune
