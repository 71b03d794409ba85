/*
 * Checks how analyzers are lent out by key and taken back. A test acquires one with a build
 * function, lets its unique_ptr go, and then reads how many were built, how many resets ran and
 * how many wait idle. The test analyzers answer with the number they were built as, which tells a
 * reused one from a new one. The counters belong to the test body and are reached by reference, so
 * they must be alive whenever a build or a reset runs.
 */
#include "OrluneSpeech/System/SpeechAnalyzerReuse.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orlune {
namespace {

// An analyzer that counts its resets; `reusable` false refuses them.
class CountingAnalyzer final : public SpeechAnalyzer {
public:
    CountingAnalyzer(int number, bool reusable, std::atomic<int>& resets)
        : id(number)
        , reusable_(reusable)
        , resets_(resets) {}

    std::vector<SpeechAnalyzerResult> analyze(std::span<const std::int16_t>) override {
        return {{std::to_string(id), true}};
    }
    std::vector<SpeechAnalyzerResult> finish() override { return {}; }
    bool reset() override {
        // Counted before the answer is given, so a refused reset shows up too.
        ++resets_;
        return reusable_;
    }

    const int id;

private:
    bool reusable_;
    std::atomic<int>& resets_;
};

// Which built analyzer answers (each answers its own number).
int idOf(SpeechAnalyzer& analyzer) {
    const std::int16_t sample = 0;
    // Asks through analyze because acquire hands back a plain SpeechAnalyzer; the second one built
    // answers "2", which becomes 2.
    return std::stoi(analyzer.analyze(std::span(&sample, 1)).front().text);
}

struct Builds {
    std::atomic<int> count{0};
    std::atomic<int> resets{0};
    bool reusable = true;

    // The function returned keeps a pointer to this object and reads `reusable` when it runs, so a
    // test sets that before it acquires. Numbers start at 1.
    SpeechAnalyzerReuse::Build build() {
        return [this] {
            const int id = ++count;
            return std::make_unique<CountingAnalyzer>(id, reusable, resets);
        };
    }
};

TEST(SpeechAnalyzerReuse, TakeAfterTakeUsesTheOneAnalyzerBuilt) {
    const auto reuse = SpeechAnalyzerReuse::make();
    Builds builds;
    for (int take = 0; take < 5; ++take) {
        // Given back at the end of each pass, before the next acquire: five takes, one build, five
        // resets.
        const std::unique_ptr<SpeechAnalyzer> analyzer = reuse->acquire("en-US", builds.build());
        EXPECT_EQ(idOf(*analyzer), 1);
    }
    EXPECT_EQ(builds.count, 1);
    // Every return resets it for the next stream.
    EXPECT_EQ(builds.resets, 5);
    EXPECT_EQ(reuse->idleCount(), 1u);
}

TEST(SpeechAnalyzerReuse, EachKeyHasItsOwnAndOneThatCannotResetIsNotKept) {
    const auto reuse = SpeechAnalyzerReuse::make();
    Builds live;
    Builds file;
    file.reusable = false;
    // This reset is the unique_ptr's own: it gives the analyzer up at once, within the statement.
    reuse->acquire("en-US+partial", live.build()).reset();
    reuse->acquire("en-US", file.build()).reset();
    reuse->acquire("en-US", file.build()).reset();
    EXPECT_EQ(live.count, 1);
    EXPECT_EQ(file.count, 2);
    EXPECT_EQ(reuse->idleCount(), 1u);
}

// Two takes at once need two analyzers; only one comes back to wait idle.
TEST(SpeechAnalyzerReuse, TwoAtOnceBuildTwoAndKeepOne) {
    const auto reuse = SpeechAnalyzerReuse::make();
    Builds builds;
    {
        const auto first = reuse->acquire("en-US", builds.build());
        const auto second = reuse->acquire("en-US", builds.build());
        EXPECT_NE(idOf(*first), idOf(*second));
    }
    EXPECT_EQ(builds.count, 2);
    EXPECT_EQ(reuse->idleCount(), 1u);
}

// A burst of takes while a build runs: no second build starts beside it.
TEST(SpeechAnalyzerReuse, BuildsNeverRunSideBySide) {
    const auto reuse = SpeechAnalyzerReuse::make();
    constexpr int kTakes = 6;
    std::atomic<int> arrived{0};
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> count{0};
    std::atomic<int> resets{0};
    const SpeechAnalyzerReuse::Build slow = [&] {
        most = std::max(most.load(), ++running);
        // Every take of the burst has asked before this build ends.
        while (arrived.load() < kTakes) {
            std::this_thread::yield();
        }
        --running;
        return std::make_unique<CountingAnalyzer>(++count, true, resets);
    };
    std::vector<std::thread> takes;
    for (int take = 0; take < kTakes; ++take) {
        takes.emplace_back([&] {
            // Counted before acquire: a take that waits there for the running build could not
            // count itself afterwards, and the build would spin for ever.
            ++arrived;
            reuse->acquire("en-US", slow).reset();
        });
    }
    for (std::thread& take : takes) {
        take.join();
    }
    EXPECT_EQ(most, 1);
    // How many builds follow one another depends on thread timing, so only the lower bound is
    // fixed.
    EXPECT_GE(count, 1);
    EXPECT_EQ(reuse->idleCount(), 1u);
}

TEST(SpeechAnalyzerReuse, AnAnalyzerMayOutliveTheReuse) {
    Builds builds;
    std::unique_ptr<SpeechAnalyzer> analyzer;
    {
        const auto reuse = SpeechAnalyzerReuse::make();
        analyzer = reuse->acquire("en-US", builds.build());
    }
    EXPECT_EQ(idOf(*analyzer), 1);
    analyzer.reset();
    // With the reuse gone there is nowhere to wait idle, so the analyzer is dropped without a
    // reset.
    EXPECT_EQ(builds.resets, 0);
}

} // namespace
} // namespace orlune
