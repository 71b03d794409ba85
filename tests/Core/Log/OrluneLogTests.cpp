#include "Core/Log/LogCapture.hpp"
#include "Core/Log/OrluneLog.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orlune {
namespace {

TEST(OrluneLog, RecordsCarrySubsystemCategoryAndLevel) {
    const LogCapture capture;
    OrluneLog::audio().info("engine started");
    OrluneLog::permissions().error("keychain write failed");
    OrluneLog::category("persistence").fault("boom");

    const std::vector<LogCapture::Record> expected{
        {"dev.eriverizav.ori", "audio", LogLevel::info, "engine started"},
        {"dev.eriverizav.ori", "permissions", LogLevel::error, "keychain write failed"},
        {"dev.eriverizav.ori", "persistence", LogLevel::fault, "boom"},
    };
    EXPECT_EQ(capture.records(), expected);
    EXPECT_TRUE(capture.contains("persistence", "boom"));
}

TEST(OrluneLog, ConcurrentFirstReadsCreateOneLogger) {
    const auto before = OrluneLog::createdCount();
    std::vector<const Logger*> seen(8);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&seen, i] { seen[i] = &OrluneLog::speech(); });
        }
    }
    for (const auto* l : seen) {
        EXPECT_EQ(l, seen.front());
    }
    EXPECT_EQ(seen.front()->category(), "speech");
    EXPECT_EQ(OrluneLog::createdCount(), before + 1);
    // Reading one logger does not create the others; the same category is the same object.
    EXPECT_EQ(&OrluneLog::category("speech"), seen.front());
    EXPECT_EQ(OrluneLog::createdCount(), before + 1);
}

} // namespace
} // namespace orlune
