#pragma once

#include "Core/Base/Duration.hpp"

namespace orlune {

// The attempt limit and capped exponential back-off of retried network work. Pure value.
struct RetryPolicy {
    int maxAttempts = 1;
    Duration baseDelay;
    double multiplier = 1.0;
    Duration maxDelay;

    // Stores at least one attempt and a multiplier of at least 1.0 (NaN becomes 1.0).
    RetryPolicy(int maxAttempts, Duration baseDelay, double multiplier, Duration maxDelay);

    // Online polishing requests and their connection test: 3 attempts, 0.3 s doubling to 2 s.
    static RetryPolicy onlinePolishing();
    // Download and preparation of speech and rewrite models: 4 attempts, 2 s doubling to 30 s.
    static RetryPolicy modelProvisioning();

    // The wait before attempt `attempt` (numbered from 1): zero below 2, otherwise
    // base × multiplier^(attempt − 2) capped at maxDelay; maxDelay when that is not finite.
    Duration retryDelay(int attempt) const;
    // True when the failure is transient and `attempt`, the attempt just made, is below the
    // limit.
    bool shouldRetry(int attempt, bool isTransient) const;

    bool operator==(const RetryPolicy& other) const {
        return maxAttempts == other.maxAttempts && baseDelay == other.baseDelay &&
               multiplier == other.multiplier && maxDelay == other.maxDelay;
    }
};

} // namespace orlune
