#include "Core/Insertion/DiskSpace.hpp"
#include "Core/Insertion/StoragePreflight.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace orlune {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(StoragePreflight, Check) {
    using Result = StoragePreflight::Result;
    struct Case {
        const char* name;
        std::int64_t available;
        std::int64_t required;
        std::int64_t margin;
        Result expected;
    };
    const std::int64_t margin = StoragePreflight::defaultMarginBytes;
    const std::vector<Case> cases = {
        {"nothing required", 0, 0, margin, Result::sufficient(0)},
        {"negative required", -5, -1, margin, Result::sufficient(-5)},
        {"margin counts", 1'000'000'000, 850'000'000, margin,
         Result::insufficient(1'000'000'000, 850'000'000, 150'000'000)},
        {"exactly enough", 1'150'000'000, 850'000'000, margin, Result::sufficient(1'150'000'000)},
        {"negative margin counts as 0", 100, 100, -50, Result::sufficient(100)},
        {"sum saturates", kMax - 1, kMax - 10, margin,
         Result::insufficient(kMax - 1, kMax - 10, 1)},
        {"shortfall saturates", kMin, 1, margin, Result::insufficient(kMin, 1, kMax)},
    };
    for (const Case& c : cases) {
        const Result result = StoragePreflight::check(c.available, c.required, c.margin);
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(result.isSufficient(), c.expected.isSufficient()) << c.name;
    }
    EXPECT_EQ(StoragePreflight::check(1'000'000'000, 850'000'000),
              StoragePreflight::check(1'000'000'000, 850'000'000, margin));
    EXPECT_EQ(StoragePreflight::check(10, 0).message(), std::nullopt);
}

TEST(StoragePreflight, ByteText) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    const std::vector<Case> cases = {
        {kMin, "1 KB"},
        {-1, "1 KB"},
        {0, "1 KB"},
        {999, "1 KB"},
        {1'600, "2 KB"},
        {2'500, "2 KB"},
        {999'999, "1000 KB"},
        {1'000'000, "1 MB"},
        {850'000'000, "850 MB"},
        {999'999'999, "1000 MB"},
        {1'000'000'000, "1.0 GB"},
        {1'250'000'000, "1.2 GB"},
        {kMax, "9223372036.9 GB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoragePreflight::byteText(c.bytes), c.text) << c.bytes;
    }
}

TEST(StoragePreflight, EstimatedBytes) {
    struct Case {
        const char* label;
        std::optional<std::int64_t> bytes;
    };
    const std::vector<Case> cases = {
        {"~850 MB", 850'000'000},  {"1.2 GB", 1'200'000'000}, {"269 mb", 269'000'000},
        {"500 KB", 500'000},       {"3", 3'000'000'000},      {" \t~ 1.5GB", 1'500'000'000},
        {"0.5 kB", 500},           {"", std::nullopt},        {"about 3 GB", std::nullopt},
        {"0 MB", std::nullopt},    {"-2 GB", std::nullopt},   {"\n3 GB", std::nullopt},
        {"inf GB", std::nullopt},  {"nan", std::nullopt},     {"1e999 GB", std::nullopt},
        {"1,5 GB", 1'000'000'000}, {"99999999999 GB", kMax},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoragePreflight::estimatedBytes(c.label), c.bytes) << '"' << c.label << '"';
    }
}

// A user locale whose decimal point is "," must not leak into the texts or the parsing.
class StoragePreflightGermanLocale : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            buildPrivateLocale();
        }
        std::setlocale(LC_ALL, "C");
    }

    static void TearDownTestSuite() {
        if (!privateFolder().empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(privateFolder(), ignored);
        }
    }

    void SetUp() override {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            GTEST_SKIP() << "no German locale available and localedef could not build one";
        }
        std::locale::global(std::locale("de_DE.UTF-8"));
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
        ASSERT_STREQ(buffer, "1,5");
    }

    void TearDown() override {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
    }

private:
    // Compiles de_DE into a private folder and points glibc at it through LOCPATH.
    static std::filesystem::path& privateFolder() {
        static std::filesystem::path folder;
        return folder;
    }

    static void buildPrivateLocale() {
        char pattern[] = "/tmp/orlune-locale-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        const std::filesystem::path folder = pattern;
        privateFolder() = folder;
        const std::string target = (folder / "de_DE.UTF-8").string();
        std::vector<std::string> args = {"localedef", "-i", "de_DE", "-f", "UTF-8", target};
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "localedef", nullptr, nullptr, argv.data(), environ) != 0) {
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        setenv("LOCPATH", folder.c_str(), 1);
    }
};

TEST_F(StoragePreflightGermanLocale, TextsAndParsingIgnoreTheLocale) {
    EXPECT_EQ(StoragePreflight::check(1'000'000'000, 850'000'000).message(),
              "Need 850 MB free to download this model — you have 1.0 GB. Free up ~150 MB and "
              "retry.");
    EXPECT_EQ(StoragePreflight::check(1'500'000'000, 2'345'000'000).message(),
              "Need 2.3 GB free to download this model — you have 1.5 GB. Free up ~1.1 GB and "
              "retry.");
    EXPECT_EQ(StoragePreflight::estimatedBytes("1.2 GB"), 1'200'000'000);
    EXPECT_EQ(StoragePreflight::estimatedBytes("1,2 GB"), 1'000'000'000);
}

TEST(DiskSpace, AvailableCapacity) {
    EXPECT_EQ(DiskSpace::availableCapacity(std::nullopt), std::nullopt);
    EXPECT_EQ(DiskSpace::availableCapacity(std::filesystem::path()), std::nullopt);
    EXPECT_EQ(DiskSpace::availableCapacity(std::filesystem::path("/nonexistent/orlune/x")),
              std::nullopt);
    const auto free = DiskSpace::availableCapacity(std::filesystem::temp_directory_path());
    ASSERT_TRUE(free.has_value());
    EXPECT_GE(*free, 0);
}

} // namespace
} // namespace orlune
