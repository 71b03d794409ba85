#include "OrluneSpeech/Engines/InstalledMemory.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace orlune {
namespace {

class InstalledMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::path(::testing::TempDir()) /
                ("sysfs-memory-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    void blocks(const char* sizeHex, int count) {
        std::ofstream(root_ / "block_size_bytes") << sizeHex << "\n";
        for (int i = 0; i < count; ++i) {
            std::filesystem::create_directory(root_ / ("memory" + std::to_string(i)));
        }
    }

    std::filesystem::path root_;
};

TEST_F(InstalledMemoryTest, CountsEveryMemoryBlock) {
    // 64 blocks of 128 MiB: an 8 GiB machine, whatever MemTotal says.
    blocks("8000000", 64);
    std::filesystem::create_directory(root_ / "power");
    std::filesystem::create_directory(root_ / "memoryX");
    EXPECT_EQ(InstalledMemory::bytes(root_), 8'589'934'592ULL);
}

TEST_F(InstalledMemoryTest, WithoutBlocksRoundsThePhysicalPagesUpToAWholeGiB) {
    const std::uint64_t bytes = InstalledMemory::bytes(root_ / "absent");
    const auto usable = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                        static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(bytes % (1ULL << 30), 0U);
    EXPECT_GE(bytes, usable);
    EXPECT_LT(bytes - usable, 1ULL << 30);
}

TEST_F(InstalledMemoryTest, AnUnreadableBlockSizeFallsBack) {
    blocks("not-hex", 4);
    EXPECT_GT(InstalledMemory::bytes(root_), 0U);
    EXPECT_EQ(InstalledMemory::bytes(root_) % (1ULL << 30), 0U);
}

TEST(InstalledMemory, ThisMachineHasAtLeastItsUsableMemory) {
    const auto usable = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                        static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    EXPECT_GE(InstalledMemory::bytes(), usable);
}

} // namespace
} // namespace orlune
