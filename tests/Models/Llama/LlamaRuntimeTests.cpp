// The llama.cpp runtime for real, on the tiny GGUF models: loading, a greedy deterministic
// answer, stopping between tokens, and model files it refuses with their reason.

#include "Cleanup/RewriteModels/RewriteModelDiagnostics.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Models/Runtime/Llama/LlamaGeneration.hpp"
#include "Models/Runtime/Llama/LlamaLanguageModelRuntime.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Llama/TinyLanguageModels.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using testsupport::TinyLanguageModels;

constexpr LocalGenerationParameters kGreedy{64, 0.0F, 1.0F};

Task<std::vector<std::string>> readAll(Stream<std::string> stream, std::size_t atMost) {
    std::vector<std::string> pieces;
    while (pieces.size() < atMost) {
        std::optional<std::string> piece = co_await stream.next();
        if (!piece) {
            break;
        }
        pieces.push_back(std::move(*piece));
    }
    co_return pieces;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& piece : pieces) {
        all += piece;
    }
    return all;
}

class LlamaRuntimeTest : public ::testing::Test {
protected:
    // A folder holding `model` as its only GGUF file.
    fs::path folderWith(const fs::path& model, const std::string& name = "tiny.gguf") {
        const fs::path folder = root.path() / ("model-" + std::to_string(++folders));
        fs::create_directories(folder);
        fs::copy_file(model, folder / name);
        return folder;
    }
    std::shared_ptr<LocalModelContainer>
    load(const fs::path& folder, LocalLanguageModelRuntime::LoadProgress progress = {}) {
        return runBlocking(runtime->load(folder, std::move(progress)));
    }

    testsupport::TempDirectory root{"orlune-llama-runtime"};
    int folders = 0;
    ThreadPool workers{2};
    std::shared_ptr<LlamaLanguageModelRuntime> runtime =
        std::make_shared<LlamaLanguageModelRuntime>(TinyLanguageModels::library(), workers,
                                                    LlamaLanguageModelRuntime::Options{1});
};

TEST_F(LlamaRuntimeTest, LoadsAModelAndAnswersGreedilyPieceByPiece) {
    ASSERT_TRUE(runtime->availability().available) << runtime->availability().reason;
    std::mutex mutex;
    std::vector<double> progress;
    const auto container =
        load(folderWith(TinyLanguageModels::rewriteModel()), [&](double fraction) {
            const std::lock_guard lock(mutex);
            progress.push_back(fraction);
        });
    ASSERT_TRUE(container);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);

    for (int round = 0; round < 2; ++round) {
        const std::vector<std::string> pieces =
            runBlocking(readAll(runtime->generate(container, "hello world", kGreedy), 100));
        EXPECT_EQ(joined(pieces), TinyLanguageModels::kRewriteAnswer);
        // One piece a token: "<<<CLEAN>>>", "Hello", ",", " world", ".", "<<<END>>>".
        EXPECT_EQ(pieces.size(), 6u);
    }
}

TEST_F(LlamaRuntimeTest, TheTokenBudgetEndsTheAnswer) {
    const auto container = load(folderWith(TinyLanguageModels::endlessModel()));
    const std::vector<std::string> pieces = runBlocking(readAll(
        runtime->generate(container, "again", LocalGenerationParameters{5, 0.2F, 0.85F}), 100));
    EXPECT_EQ(joined(pieces), "Hello worldHello worldHello");
}

TEST_F(LlamaRuntimeTest, StoppingTheStreamStopsTheGenerationBetweenTokens) {
    const auto container = load(folderWith(TinyLanguageModels::endlessModel()));
    {
        Stream<std::string> stream =
            runtime->generate(container, "go on", LocalGenerationParameters{1'000'000, 0, 1});
        const std::vector<std::string> pieces =
            runBlocking([](Stream<std::string>& s) -> Task<std::vector<std::string>> {
                std::vector<std::string> got;
                while (got.size() < 5) {
                    // Checked before it is read: an optimised GCC 12 build reading `*co_await`
                    // unchecked loses the pieces.
                    std::optional<std::string> piece = co_await s.next();
                    if (!piece) {
                        break;
                    }
                    got.push_back(std::move(*piece));
                }
                co_return got;
            }(stream));
        EXPECT_EQ(pieces.size(), 5u);
    }
    const long atStop = runtime->decodedTokens();
    // The generation's worker is joined: it ended on its own.
    workers.shutdown();
    EXPECT_LE(runtime->decodedTokens() - atStop, 2);
    EXPECT_LT(runtime->decodedTokens(), 1000);
}

TEST_F(LlamaRuntimeTest, OneModelAtATime) {
    const auto first = load(folderWith(TinyLanguageModels::rewriteModel()));
    EXPECT_TRUE(TinyLanguageModels::library().library->modelSlot().occupied());
    // A second load waits for the first model; cancelled while it waits, it loads nothing.
    Handle<std::shared_ptr<LocalModelContainer>> waiting;
    {
        RunLoopExecutor loop;
        waiting = spawn(loop, runtime->load(folderWith(TinyLanguageModels::endlessModel()), {}));
        waiting.cancel();
        loop.runUntil([&waiting] { return waiting.done(); });
    }
    EXPECT_THROW(waiting.take(), Cancelled);
    std::weak_ptr<LocalModelContainer> gone = first;
    const_cast<std::shared_ptr<LocalModelContainer>&>(first).reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(TinyLanguageModels::library().library->modelSlot().occupied());
    EXPECT_TRUE(load(folderWith(TinyLanguageModels::endlessModel())));
}

TEST_F(LlamaRuntimeTest, BrokenOrForeignFilesAreRefusedWithTheirReason) {
    const auto bytes = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string good = bytes(TinyLanguageModels::rewriteModel());
    std::string otherVersion = good;
    otherVersion[4] = 9;
    const struct {
        std::string name;
        std::optional<std::string> contents;
        std::string reason;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2),
         "The on-device model failed to load from tiny.gguf"},
        {"random", std::string(4096, '\x5a'),
         "The model file tiny.gguf is invalid: it is not a GGUF model."},
        {"empty", std::string(), "The model file tiny.gguf is incomplete."},
        {"header only", good.substr(0, 12), "The model file tiny.gguf is incomplete."},
        {"another version", otherVersion,
         "The model file tiny.gguf is invalid: GGUF version 9 is not supported."},
        {"no model file", std::nullopt,
         "The model folder holds no GGUF model file: it is missing."},
    };
    for (const auto& c : cases) {
        const fs::path folder = root.path() / ("broken-" + std::to_string(++folders));
        fs::create_directories(folder);
        if (c.contents) {
            std::ofstream(folder / "tiny.gguf", std::ios::binary) << *c.contents;
        } else {
            std::ofstream(folder / "tiny.gguf.part", std::ios::binary) << good;
        }
        try {
            load(folder);
            ADD_FAILURE() << c.name << " loaded";
        } catch (...) {
            const std::string reason = userFacingDescription(std::current_exception());
            EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.name << ": " << reason;
            // Each names a damaged file, so a manager repairs it by downloading it again.
            EXPECT_TRUE(RewriteModelDiagnostics::isRecoverableCacheError(reason)) << reason;
        }
    }
    EXPECT_FALSE(TinyLanguageModels::library().library->modelSlot().occupied());
    // The runtime still works after every refusal.
    EXPECT_TRUE(load(folderWith(TinyLanguageModels::rewriteModel())));
}

TEST(LlamaRuntimeWithoutLibrary, IsUnavailableWithTheReasonAndLoadsNothing) {
    ThreadPool workers(1);
    LlamaLanguageModelRuntime runtime(LlamaLibrary::Opened{nullptr, "No runtime here."}, workers);
    EXPECT_EQ(runtime.availability(),
              LocalLanguageModelRuntime::Availability::unavailable("No runtime here."));
    try {
        runBlocking(runtime.load("/nowhere", {}));
        ADD_FAILURE() << "loaded";
    } catch (...) {
        EXPECT_EQ(userFacingDescription(std::current_exception()), "No runtime here.");
    }
}

TEST(LlamaGeneration, APieceNeverEndsInsideACharacter) {
    const struct {
        std::string bytes;
        std::size_t complete;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"caf\xC3", 3},           // é's first byte
        {"caf\xC3\xA9", 5},       // é
        {"\xE2\x80", 0},          // two bytes of a three-byte character
        {"a\xF0\x9F\x98", 1},     // three bytes of an emoji
        {"a\xF0\x9F\x98\x80", 5}, // the emoji
        {"\x80\x80\x80\x80", 4},  // stray continuation bytes pass as they are
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LlamaGeneration::completeUtf8Prefix(c.bytes), c.complete) << c.bytes;
    }
}

} // namespace
} // namespace orlune
