#include "Core/Clock/SystemDateProvider.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace orlune {
namespace {

TEST(SystemDateProvider, ReadsTheSystemClockAtEachCall) {
    const SystemDateProvider clock;
    const DateProviding& provider = clock;
    const auto before =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const Date first = provider.now();
    const Date second = provider.now();
    const auto after =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_GE(first.secondsSince1970(), before - 0.001);
    EXPECT_LE(second.secondsSince1970(), after + 0.001);
    EXPECT_LE(first, second);
}

} // namespace
} // namespace orlune
