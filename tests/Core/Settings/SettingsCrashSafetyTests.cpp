// A real writer process is killed with SIGKILL at random moments while it changes settings;
// the settings file must then hold the last acknowledged change or a later one, whole.
#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/PipedChild.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <system_error>

namespace orlune {
namespace {

using Clock = testsupport::PipedChild::Clock;

// The counter the value was made from, or nothing when the copies differ.
std::optional<long long> wholeCounter(const std::string& value) {
    const auto first = value.find(';');
    if (first == std::string::npos || first == 0) {
        return std::nullopt;
    }
    const std::string copy = value.substr(0, first + 1);
    for (std::size_t at = 0; at < value.size(); at += copy.size()) {
        if (value.compare(at, copy.size(), copy) != 0) {
            return std::nullopt;
        }
    }
    return std::stoll(copy);
}

TEST(SettingsCrashSafetyTests, ASigkillDuringAWriteLeavesTheOldOrTheNewFileNeverATornOne) {
    constexpr int kTrials = 24;
    testsupport::TempDirectory directory{"orlune-settings-crash"};
    const auto file = directory.path() / "dev.eriverizav.ori" / "settings.json";
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(0, 40);
    int killsDuringAWrite = 0;

    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const long long first = (trial + 1) * 1'000'000LL;
        std::optional<long long> acknowledged;
        const auto take = [&acknowledged](const std::string& line) {
            if (line.starts_with("S ")) {
                acknowledged = std::stoll(line.substr(2));
            }
        };
        testsupport::PipedChild writer(ORLUNE_SETTINGS_CRASH_WRITER,
                                       {file.string(), std::to_string(first)});
        // Every fourth kill counts from the start, so it may also land on the first write.
        if (trial % 4 != 0) {
            ASSERT_GE(writer.readLines(Clock::now() + std::chrono::seconds(20), take, 1), 1)
                << "the writer saved nothing in 20 s";
        }
        writer.readLines(Clock::now() + std::chrono::milliseconds(killAfterMs(random)), take);
        const int status = writer.killAndWait();
        // Lines already in the pipe were acknowledged before the kill.
        writer.readLines(std::nullopt, take);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own, status " << status;

        // A kill between opening the temporary file and the rename leaves the temporary file.
        std::error_code noFolderYet; // a kill before the writer made its folder
        for (const auto& entry :
             std::filesystem::directory_iterator(file.parent_path(), noFolderYet)) {
            if (entry.path().filename().string().starts_with(".settings.json.tmp-")) {
                ++killsDuringAWrite;
                std::filesystem::remove(entry.path());
            }
        }
        const JsonFileSettingsStore store(file);
        if (trial == 0 && store.opening() == JsonFileSettingsStore::Opening::absent) {
            continue; // killed before its first save finished
        }
        ASSERT_EQ(store.opening(), JsonFileSettingsStore::Opening::loaded);
        ASSERT_FALSE(store.keptAsidePath());
        EXPECT_TRUE(store.bool_("orlune.settings.test/started", false));
        const auto value = store.string("orlune.settings.test/counter:value");
        if (!acknowledged) {
            continue; // the old file (an earlier trial's or none) or the first change: both whole
        }
        ASSERT_TRUE(value) << "the acknowledged change was lost";
        const auto counter = wholeCounter(*value);
        ASSERT_TRUE(counter) << "the value is a mix of two versions";
        EXPECT_GE(*counter, *acknowledged);
        EXPECT_LE(*counter, *acknowledged + 1) << "only the change in flight may be newer";
    }
    RecordProperty("killsDuringAWrite", killsDuringAWrite);
}

} // namespace
} // namespace orlune
