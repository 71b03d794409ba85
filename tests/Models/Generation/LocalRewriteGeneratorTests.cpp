#include "Cleanup/Generative/LocalModelRefiner.hpp"
#include "Cleanup/Prompts/CleanupPromptBuilder.hpp"
#include "Cleanup/Rewrite/PolishExecutionError.hpp"
#include "Cleanup/RewriteModels/RewriteLatencyBudget.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Models/Generation/LocalRewriteGenerator.hpp"
#include "Models/Manager/RewriteModelManager.hpp"
#include "tests/Models/Fakes/FakeLocalRuntime.hpp"
#include "tests/Models/Fakes/ScriptedDownloader.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Models/ModelFixtures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune {
namespace {

using testsupport::FakeLocalRuntime;
using testsupport::healthyModelFiles;
using testsupport::ScriptedDownloader;
using testsupport::writeModel;
using Answer = FakeLocalRuntime::Answer;

constexpr const char* kQwen = "mlx-community/Qwen3-1.7B-4bit";
constexpr const char* kGemma = "mlx-community/gemma-3-1b-it-4bit";

// A generator over a manager whose model is loaded, on one virtual-time executor.
class Generator : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto& handle : handles_) {
            handle.cancel();
        }
        if (manager_) {
            const Handle<void> unloading = spawn(executor, manager_->unload());
        }
        executor.advanceBy(Duration::seconds(100'000));
        executor.runUntilIdle();
    }

    LocalRewriteGenerator& generator(const std::string& repoID = kQwen, bool load = true) {
        if (!generator_) {
            manager_ = std::make_shared<RewriteModelManager>(
                repoID, runtime, std::make_shared<ScriptedDownloader>(layout), executor,
                RewriteModelManager::Options{});
            if (load) {
                writeModel(layout, repoID, healthyModelFiles());
                const Handle<void> prepared =
                    spawn(executor, manager_->prepare(ModelCacheHealth::healthy, false, {}));
                executor.runUntilIdle();
                prepared.get();
            }
            generator_ = std::make_shared<LocalRewriteGenerator>(manager_, 1024, 0.2f, 0.85f);
        }
        return *generator_;
    }
    Handle<std::string> generate(std::string raw, std::string system = "SYS",
                                 std::string user = "USER") {
        Handle<std::string> handle = spawn(
            executor, generator().generate(std::move(system), std::move(user), std::move(raw)));
        handles_.push_back(handle);
        return handle;
    }

    testsupport::TempDirectory temp{"orlune-rewrite-generator"};
    ModelCacheLayout layout{temp.path() / "models"};
    ManualExecutor executor;
    std::shared_ptr<FakeLocalRuntime> runtime = std::make_shared<FakeLocalRuntime>();
    std::shared_ptr<RewriteModelManager> manager_;
    std::shared_ptr<LocalRewriteGenerator> generator_;

private:
    std::vector<Handle<std::string>> handles_;
};

TEST_F(Generator, WithoutALoadedModelItFailsWithoutTouchingTheRuntime) {
    generator(kQwen, false);
    const auto handle = generate("hello");
    executor.runUntilIdle();
    try {
        handle.get();
        FAIL() << "generated without a model";
    } catch (const PolishExecutionError& e) {
        EXPECT_EQ(e.kind(), PolishExecutionError::Kind::unavailable);
        EXPECT_STREQ(e.what(), "The on-device rewrite model is not loaded.");
    }
    EXPECT_TRUE(runtime->record().generations.empty());
    EXPECT_EQ(runtime->record().cacheClears, 0);
}

TEST(LocalRewriteGeneratorPrompt, AddsTheNoThinkSuffixWhereTheCatalogueSaysSo) {
    EXPECT_EQ(LocalRewriteGenerator::prompt("S", "U", kQwen), "S\n\nU /no_think");
    EXPECT_EQ(LocalRewriteGenerator::prompt("S", "U", kGemma), "S\n\nU");
    EXPECT_EQ(LocalRewriteGenerator::prompt("S", "U", "mlx-community/Llama-3.2-1B-Instruct-4bit"),
              "S\n\nU");
    // Outside the catalogue: treated as the first entry.
    EXPECT_EQ(LocalRewriteGenerator::prompt("S", "U", "someone/else"), "S\n\nU /no_think");
}

TEST_F(Generator, SendsOnePromptWithTheBudgetAndSampling) {
    runtime->scriptAnswer({{"<<<CLEAN>>>Hello.<<<END>>>"}});
    runtime->scriptAnswer({{"<<<CLEAN>>>Long.<<<END>>>"}});
    const auto first = generate(std::string(1'346, 'a'), "System text", "User text");
    executor.runUntilIdle();
    EXPECT_EQ(first.get(), "Hello.");
    const auto second = generate(std::string(6'000, 'b'));
    executor.runUntilIdle();
    EXPECT_EQ(second.get(), "Long.");

    const auto& generations = runtime->record().generations;
    ASSERT_EQ(generations.size(), 2u);
    EXPECT_EQ(generations[0].prompt, "System text\n\nUser text /no_think");
    EXPECT_EQ(generations[0].parameters, (LocalGenerationParameters{1024, 0.2f, 0.85f}));
    EXPECT_EQ(generations[1].parameters.maxTokens, 4096);
    EXPECT_EQ(runtime->record().cacheClears, 2);
}

TEST_F(Generator, CountsCharactersNotBytesForTheBudget) {
    std::string accented;
    for (int i = 0; i < 3'000; ++i) {
        accented += "\u00e9";
    }
    const auto handle = generate(accented);
    executor.runUntilIdle();
    handle.get();
    EXPECT_EQ(runtime->record().generations[0].parameters.maxTokens, 2128);
}

TEST_F(Generator, StopsReadingAtTheEndMarker) {
    runtime->scriptAnswer({{"<<<CLEAN>>>Hi", " there.<<", "<END>>>", " and more", " and more"},
                           Duration::milliseconds(10)});
    const auto handle = generate("hi there");
    executor.advanceBy(Duration::seconds(1));
    EXPECT_EQ(handle.get(), "Hi there.");
    EXPECT_EQ(runtime->record().piecesProduced, 3);
    EXPECT_EQ(runtime->record().streamsStopped, 1);
    EXPECT_EQ(runtime->record().cacheClears, 1);
}

TEST_F(Generator, AnAnswerAsLongAsTheBudgetCountsAsTruncated) {
    for (const int pieces : {1024, 1023}) {
        Answer answer;
        answer.pieces.assign(static_cast<std::size_t>(pieces), "word ");
        runtime->scriptAnswer(answer);
        const auto handle = generate("the source");
        executor.runUntilIdle();
        if (pieces == 1024) {
            EXPECT_EQ(handle.get(), "the source");
        } else {
            EXPECT_NE(handle.get(), "the source");
        }
    }
}

TEST_F(Generator, RethrowsTheStreamsErrorAfterClearingTheCache) {
    runtime->scriptAnswer({{"<<<CLEAN>>>par"}, {}, "The model ran out of memory."});
    const auto handle = generate("x");
    executor.runUntilIdle();
    try {
        handle.get();
        FAIL() << "no error";
    } catch (const testsupport::ScriptedError& e) {
        EXPECT_STREQ(e.what(), "The model ran out of memory.");
    }
    EXPECT_EQ(runtime->record().cacheClears, 1);
}

TEST_F(Generator, ACancelledCallerStopsTheGeneration) {
    runtime->scriptAnswer({{"<<<CLEAN>>>a", "b"}, Duration::milliseconds(100), std::nullopt, true});
    const auto handle = generate("x");
    executor.advanceBy(Duration::milliseconds(250));
    handle.cancel();
    executor.runUntilIdle();
    EXPECT_THROW(handle.get(), Cancelled);
    EXPECT_EQ(runtime->record().streamsStopped, 1);
    EXPECT_EQ(runtime->record().cacheClears, 1);
}

TEST_F(Generator, AnUnloadDoesNotEndARunningGeneration) {
    runtime->scriptAnswer({{"<<<CLEAN>>>Kept", ".<<<END>>>"}, Duration::seconds(1)});
    const auto handle = generate("kept");
    executor.advanceBy(Duration::milliseconds(1'500));
    const Handle<void> unloading = spawn(executor, manager_->unload());
    executor.runUntilIdle();
    EXPECT_EQ(runtime->record().liveContainers, 1);
    executor.advanceBy(Duration::seconds(1));
    EXPECT_EQ(handle.get(), "Kept.");
    EXPECT_EQ(runtime->record().liveContainers, 0);
}

// The on-device stage races the generator against the 3 s budget, in virtual time.
class Stage : public Generator {
protected:
    Handle<std::string> polish(std::string text) {
        auto stage = std::make_shared<LocalModelRefiner>(
            std::shared_ptr<RewriteGenerating>(generator_), CleanupPromptBuilder(),
            RewriteLatencyBudget::aiRewrite);
        return spawn(executor, stage->apply(std::move(text), StylePreset::standard()));
    }
};

TEST_F(Stage, AnAnswerJustInsideTheBudgetIsUsed) {
    generator();
    runtime->scriptAnswer(
        {{"<<<CLEAN>>>Hello there.", "<<<END>>>"}, Duration::milliseconds(1'499)});
    const auto handle = polish("hello there");
    executor.advanceBy(Duration::milliseconds(2'998));
    ASSERT_TRUE(handle.done());
    EXPECT_EQ(handle.get(), "Hello there.");
}

TEST_F(Stage, ASlowAnswerTimesOutAtThreeSecondsAndIsStopped) {
    generator();
    runtime->scriptAnswer(
        {{"<<<CLEAN>>>Hello", " there.", "<<<END>>>"}, Duration::milliseconds(1'001)});
    const auto handle = polish("hello there");
    executor.advanceBy(Duration::milliseconds(2'999));
    EXPECT_FALSE(handle.done());
    executor.advanceBy(Duration::milliseconds(1));
    ASSERT_TRUE(handle.done());
    try {
        handle.get();
        FAIL() << "no time-out";
    } catch (const PolishExecutionError& e) {
        EXPECT_EQ(e.kind(), PolishExecutionError::Kind::timedOut);
    }
    executor.runUntilIdle();
    EXPECT_EQ(runtime->record().piecesProduced, 2);
    EXPECT_EQ(runtime->record().streamsStopped, 1);
    EXPECT_EQ(runtime->record().cacheClears, 1);
}

} // namespace
} // namespace orlune
