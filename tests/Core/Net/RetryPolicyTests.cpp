#include "Core/Net/RetryPolicy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orlune {
namespace {

TEST(RetryPolicy, ClampsAttemptsAndMultiplier) {
    const RetryPolicy zero(0, Duration::seconds(1), 2.0, Duration::seconds(5));
    EXPECT_EQ(zero.maxAttempts, 1);
    EXPECT_EQ(RetryPolicy(-3, {}, 2.0, {}).maxAttempts, 1);
    EXPECT_EQ(RetryPolicy(3, {}, 0.5, {}).multiplier, 1.0);
    EXPECT_EQ(RetryPolicy(3, {}, std::nan(""), {}).multiplier, 1.0);
    EXPECT_EQ(RetryPolicy(3, {}, 3.0, {}).multiplier, 3.0);
    EXPECT_EQ(RetryPolicy::modelProvisioning(),
              RetryPolicy(4, Duration::seconds(2), 2.0, Duration::seconds(30)));
    EXPECT_NE(RetryPolicy::modelProvisioning(), RetryPolicy::onlinePolishing());
}

TEST(RetryPolicy, ProvisioningDelays) {
    const auto policy = RetryPolicy::modelProvisioning();
    const std::pair<int, int> table[] = {{-1, 0}, {0, 0},  {1, 0},  {2, 2},  {3, 4},
                                         {4, 8},  {5, 16}, {6, 30}, {7, 30}, {100000, 30}};
    for (const auto& [attempt, seconds] : table) {
        EXPECT_EQ(policy.retryDelay(attempt), Duration::seconds(seconds)) << attempt;
    }
}

TEST(RetryPolicy, PolishingDelays) {
    const auto policy = RetryPolicy::onlinePolishing();
    EXPECT_NEAR(policy.retryDelay(2).toSeconds(), 0.3, 1e-12);
    EXPECT_NEAR(policy.retryDelay(3).toSeconds(), 0.6, 1e-12);
    EXPECT_NEAR(policy.retryDelay(4).toSeconds(), 1.2, 1e-12);
    EXPECT_EQ(policy.retryDelay(5), Duration::seconds(2));
}

TEST(RetryPolicy, OverflowingGrowthWaitsTheCap) {
    const RetryPolicy policy(10, Duration::seconds(1), std::numeric_limits<double>::max(),
                             Duration::seconds(9));
    EXPECT_EQ(policy.retryDelay(4), Duration::seconds(9));
}

TEST(RetryPolicy, ShouldRetry) {
    const RetryPolicy policy(3, Duration::seconds(1), 2.0, Duration::seconds(4));
    EXPECT_TRUE(policy.shouldRetry(1, true));
    EXPECT_TRUE(policy.shouldRetry(2, true));
    EXPECT_FALSE(policy.shouldRetry(3, true));
    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_FALSE(policy.shouldRetry(attempt, false));
    }
}

} // namespace
} // namespace orlune
