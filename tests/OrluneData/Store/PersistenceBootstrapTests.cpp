#include "Core/Async/ThreadPool.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneData/Sqlite/SqliteError.hpp"
#include "OrluneData/Store/BootstrapDictationStore.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/InMemoryDictationStore.hpp"
#include "OrluneData/Store/PersistenceBootstrap.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "tests/OrluneData/Store/StoreTestSupport.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace storetest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Outcome = PersistenceBootstrap::Outcome;

// Each case: whether the primary and the retry work (the retry is absent when nullopt).
struct Case {
    const char* name;
    bool primaryWorks;
    std::optional<bool> retryWorks;
    Outcome outcome;
    std::vector<std::string> reported;
    const char* chosen;
};

class PersistenceBootstrapDecisionTests : public ::testing::TestWithParam<Case> {};

TEST_P(PersistenceBootstrapDecisionTests, TriesInOrderAndReportsEachFailure) {
    const Case& c = GetParam();
    const auto primary = std::make_shared<InMemoryDictationStore>();
    const auto retry = std::make_shared<InMemoryDictationStore>();
    const auto fallback = std::make_shared<InMemoryDictationStore>();
    std::vector<std::string> events;
    PersistenceBootstrap::MakeStore makeRetry;
    if (c.retryWorks) {
        makeRetry = [&, works = *c.retryWorks]() -> std::shared_ptr<DictationStore> {
            events.push_back("retry");
            if (!works) {
                throw std::runtime_error("second");
            }
            return retry;
        };
    }
    const PersistenceBootstrap result(
        [&]() -> std::shared_ptr<DictationStore> {
            events.push_back("primary");
            if (!c.primaryWorks) {
                throw std::runtime_error("first");
            }
            return primary;
        },
        makeRetry,
        [&]() -> std::shared_ptr<DictationStore> {
            events.push_back("fallback");
            return fallback;
        },
        [&](const std::exception_ptr& error) {
            events.push_back("report " + errorDescription(error));
        });

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.persistenceDegraded(), c.outcome == Outcome::notPersisting);
    const std::string chosen = c.chosen;
    const std::shared_ptr<DictationStore> expected = chosen == "primary" ? primary
                                                     : chosen == "retry" ? retry
                                                                         : fallback;
    EXPECT_EQ(result.store, expected);
    EXPECT_EQ(events, c.reported);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PersistenceBootstrapDecisionTests,
    ::testing::Values(
        Case{"PrimaryWorks", true, std::nullopt, Outcome::healthy, {"primary"}, "primary"},
        Case{"PrimaryFailsWithoutRetry",
             false,
             std::nullopt,
             Outcome::notPersisting,
             {"primary", "report first", "fallback"},
             "fallback"},
        Case{"PrimaryWorksRetryNeverTried", true, true, Outcome::healthy, {"primary"}, "primary"},
        Case{"RetryWorks",
             false,
             true,
             Outcome::syncUnavailable,
             {"primary", "report first", "retry"},
             "retry"},
        Case{"BothFail",
             false,
             false,
             Outcome::notPersisting,
             {"primary", "report first", "retry", "report second", "fallback"},
             "fallback"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PersistenceBootstrapTests, AFactoryThatMakesNoStoreCountsAsFailed) {
    int reports = 0;
    const PersistenceBootstrap result([] { return std::shared_ptr<DictationStore>(); }, {},
                                      [] { return std::make_shared<InMemoryDictationStore>(); },
                                      [&](const std::exception_ptr&) { ++reports; });
    EXPECT_EQ(result.outcome, Outcome::notPersisting);
    EXPECT_NE(result.store, nullptr);
    EXPECT_EQ(reports, 1);
}

class BootstrapDictationStoreTests : public ::testing::Test {
protected:
    std::filesystem::path supportFolder() const { return directory.path() / "support"; }
    std::vector<LogCapture::Record> persistenceLog() const {
        return capture.records("persistence");
    }

    TempDirectory directory;
    ThreadPool pool{1};
    LogCapture capture;
};

constexpr const char* kPrefix = "Persistent store init failed, using in-memory: ";

TEST_F(BootstrapDictationStoreTests, WithoutMirroringTheDatabaseOpensHealthyAndSilently) {
    const auto result = bootstrapDictationStore(false, pool, supportFolder());
    EXPECT_EQ(result.outcome, Outcome::healthy);
    EXPECT_NE(std::dynamic_pointer_cast<SqliteDictationStore>(result.store), nullptr);
    EXPECT_THAT(capture.records(), IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(DictationModelContainer::databasePath(supportFolder())));
}

// The launch's own call, without a folder: the library lands in the user's data folder.
TEST_F(BootstrapDictationStoreTests, AtLaunchTheLibraryIsInTheUsersDataFolder) {
    const auto data = directory.path() / "data";
    const testsupport::ScopedEnvironment environment({{"XDG_DATA_HOME", data.string()}});
    const Dictation d = fullDictation();
    {
        const auto result = bootstrapDictationStore(false, pool);
        EXPECT_EQ(result.outcome, Outcome::healthy);
        await(result.store->saveDictation(d));
    }
    const auto reopened = bootstrapDictationStore(false, pool, data / "dev.eriverizav.ori");
    EXPECT_TRUE(std::filesystem::exists(data / "dev.eriverizav.ori" / "Library.sqlite"));
    EXPECT_THAT(await(reopened.store->allDictations()), ElementsAre(d));
    EXPECT_THAT(capture.records(), IsEmpty());
}

// The store still persists, so the line says so instead of claiming an in-memory store.
TEST_F(BootstrapDictationStoreTests, AskingForMirroringFallsBackToTheDatabaseWithoutIt) {
    const Dictation d = fullDictation();
    {
        const auto result = bootstrapDictationStore(true, pool, supportFolder());
        EXPECT_EQ(result.outcome, Outcome::syncUnavailable);
        EXPECT_FALSE(result.persistenceDegraded());
        EXPECT_NE(std::dynamic_pointer_cast<SqliteDictationStore>(result.store), nullptr);
        await(result.store->saveDictation(d));
    }
    EXPECT_THAT(persistenceLog(),
                ElementsAre(LogCapture::Record{
                    "dev.eriverizav.ori", "persistence", LogLevel::error,
                    "Cloud sync unavailable, using the local store without it: Cloud mirroring "
                    "of the data store is unavailable on this system."}));
    // It really persisted.
    const auto again = bootstrapDictationStore(false, pool, supportFolder());
    EXPECT_THAT(await(again.store->allDictations()), ElementsAre(d));
}

TEST_F(BootstrapDictationStoreTests, ACorruptDatabaseLeadsToAnEmptyInMemoryStoreAndIsKept) {
    std::filesystem::create_directories(supportFolder());
    const auto file = DictationModelContainer::databasePath(supportFolder());
    const std::string garbage =
        "this is not a database, but it is the user's file. " + std::string(4096, '\x7f');
    std::ofstream(file, std::ios::binary) << garbage;

    const auto result = bootstrapDictationStore(false, pool, supportFolder());
    EXPECT_EQ(result.outcome, Outcome::notPersisting);
    EXPECT_TRUE(result.persistenceDegraded());
    ASSERT_NE(std::dynamic_pointer_cast<InMemoryDictationStore>(result.store), nullptr);
    EXPECT_THAT(await(result.store->allDictations()), IsEmpty());
    await(result.store->saveDictation(fullDictation()));
    EXPECT_EQ(await(result.store->allDictations()).size(), 1u);

    const auto log = persistenceLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, LogLevel::error);
    EXPECT_TRUE(log[0].message.starts_with(kPrefix)) << log[0].message;
    EXPECT_GT(log[0].message.size(), std::string(kPrefix).size());

    // Nothing was written over the file that failed to open.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

// The header and schema page are sound, so the file opens as a database; the damage is in the
// pages that hold the dictations.
TEST_F(BootstrapDictationStoreTests, ALibraryWithDamagedPagesLeadsToTheFallbackAndIsKept) {
    {
        const auto first = bootstrapDictationStore(false, pool, supportFolder());
        ASSERT_EQ(first.outcome, Outcome::healthy);
        for (int i = 0; i < 300; ++i) {
            Dictation d = fullDictation();
            d.rawText += std::string(300, 'x');
            await(first.store->saveDictation(d));
        }
    }
    const auto file = DictationModelContainer::databasePath(supportFolder());
    ASSERT_GT(std::filesystem::file_size(file), 16u * 4096u);
    {
        std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(3 * 4096);
        std::mt19937 random(7);
        for (int i = 0; i < 10 * 4096; ++i) {
            out.put(static_cast<char>(random()));
        }
    }
    std::ifstream before(file, std::ios::binary);
    const std::string damaged(std::istreambuf_iterator<char>(before), {});

    const auto result = bootstrapDictationStore(false, pool, supportFolder());
    EXPECT_EQ(result.outcome, Outcome::notPersisting);
    ASSERT_NE(std::dynamic_pointer_cast<InMemoryDictationStore>(result.store), nullptr);
    EXPECT_THAT(await(result.store->allDictations()), IsEmpty());
    const auto log = persistenceLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].message.starts_with(kPrefix)) << log[0].message;

    std::ifstream after(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), damaged);
}

TEST_F(BootstrapDictationStoreTests, MirroringOnACorruptDatabaseLogsBothFailuresInOrder) {
    std::filesystem::create_directories(supportFolder());
    std::ofstream(DictationModelContainer::databasePath(supportFolder()), std::ios::binary)
        << std::string(4096, 'x');
    const auto result = bootstrapDictationStore(true, pool, supportFolder());
    EXPECT_EQ(result.outcome, Outcome::notPersisting);
    const auto log = persistenceLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].message,
              std::string(kPrefix) +
                  "Cloud mirroring of the data store is unavailable on this system.");
    EXPECT_TRUE(log[1].message.starts_with(kPrefix));
    EXPECT_NE(log[1].message, log[0].message);
}

// A library another process holds locked at launch (as a read-only folder or disk would
// refuse it) is opened for reading: its dictations list, the outcome says nothing new is kept,
// and a save waits in memory.
TEST_F(BootstrapDictationStoreTests, ALibraryThatCannotBeWrittenIsOpenedForReading) {
    const Dictation stored = fullDictation();
    await(bootstrapDictationStore(false, pool, supportFolder()).store->saveDictation(stored));
    SqliteDatabase other = DictationModelContainer::makePersistent(false, supportFolder());
    other.execute("BEGIN IMMEDIATE");

    const auto result = bootstrapDictationStore(false, pool, supportFolder());
    EXPECT_EQ(result.outcome, Outcome::notPersisting);
    ASSERT_NE(std::dynamic_pointer_cast<SqliteDictationStore>(result.store), nullptr);
    EXPECT_THAT(await(result.store->allDictations()), ElementsAre(stored));
    const Dictation added = fullDictation();
    EXPECT_THROW(await(result.store->saveDictation(added)), SqliteError);
    EXPECT_EQ(await(result.store->allDictations()).size(), 2u);
    const auto log = persistenceLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].message.starts_with("Persistent store cannot be written, opened read-only"))
        << log[0].message;
    other.execute("ROLLBACK");
}

TEST_F(BootstrapDictationStoreTests, AFolderThatCannotBeMadeLeadsToTheFallback) {
    // A file where the folder should be.
    std::ofstream(supportFolder()) << "in the way";
    const auto result = bootstrapDictationStore(false, pool, supportFolder());
    EXPECT_EQ(result.outcome, Outcome::notPersisting);
    EXPECT_EQ(persistenceLog().size(), 1u);
}

} // namespace
} // namespace orlune
